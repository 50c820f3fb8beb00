// Ogg Vorbis through stb_vorbis's push interface: the file is fed a block at
// a time, so a long file never sits whole in memory.
#include <algorithm>
#include <vector>

#include "desktop/sound/sound_decoder.hpp"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO 1
#define STB_VORBIS_NO_PULLDATA_API 1
#include <stb/stb_vorbis.h>

namespace pexlor::desktop::sound {
namespace {

constexpr std::size_t kReadBlock = 16 * 1024;
// Ogg pages are at most 64 KiB, but the headers may carry large comments
// (cover pictures); past these sizes the stream is taken as broken.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxFrameBytes = 1024 * 1024;

struct VorbisClose {
    void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

// The bytes read but not yet used by the decoder.
class PushBuffer {
public:
    explicit PushBuffer(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

    const unsigned char* data() const { return bytes_.data() + used_; }
    int size() const { return static_cast<int>(bytes_.size() - used_); }
    void consume(int n) { used_ += static_cast<std::size_t>(n); }
    // Reads another block; false at the end of the file.
    bool more() {
        if (used_ > 0) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
            used_ = 0;
        }
        const std::size_t old = bytes_.size();
        bytes_.resize(old + kReadBlock);
        const std::size_t got = source_->read_at(next_, std::span(bytes_).subspan(old));
        bytes_.resize(old + got);
        next_ += got;
        return got > 0;
    }

private:
    std::unique_ptr<ByteSource> source_;
    std::vector<unsigned char> bytes_;
    std::size_t used_ = 0;
    std::uint64_t next_ = 0;
};

class VorbisDecoder final : public SoundDecoder {
public:
    VorbisDecoder(PushBuffer input, std::unique_ptr<stb_vorbis, VorbisClose> vorbis, stb_vorbis_info info)
        : input_(std::move(input)), vorbis_(std::move(vorbis)), info_(info) {}

    SoundFormat format() const override { return SoundFormat::ogg; }
    std::uint32_t sample_rate() const override { return info_.sample_rate; }
    std::uint16_t channels() const override { return static_cast<std::uint16_t>(info_.channels); }

    std::size_t read_frames(std::span<float> out) override {
        const std::size_t channels = static_cast<std::size_t>(info_.channels);
        const std::size_t capacity = out.size() / channels;
        std::size_t written = 0;
        while (written < capacity) {
            if (pending_at_ < pending_frames_) {
                const std::size_t n = std::min(capacity - written, pending_frames_ - pending_at_);
                for (std::size_t f = 0; f < n; ++f)
                    for (std::size_t c = 0; c < channels; ++c)
                        out[(written + f) * channels + c] = pending_[c][pending_at_ + f];
                written += n;
                pending_at_ += n;
                continue;
            }
            if (ended_ || !decode_next()) break;
        }
        return written;
    }

private:
    // The next frame of samples into pending_; false at the end of the stream.
    bool decode_next() {
        for (;;) {
            int channels = 0;
            float** output = nullptr;
            int samples = 0;
            const int used = stb_vorbis_decode_frame_pushdata(vorbis_.get(), input_.data(), input_.size(), &channels,
                                                              &output, &samples);
            input_.consume(used);
            if (samples > 0) {
                pending_ = output;
                pending_frames_ = static_cast<std::size_t>(samples);
                pending_at_ = 0;
                return true;
            }
            if (used > 0) continue;  // a frame skipped while resynchronising
            if (static_cast<std::size_t>(input_.size()) > kMaxFrameBytes || !input_.more()) {
                ended_ = true;
                return false;
            }
        }
    }

    PushBuffer input_;
    std::unique_ptr<stb_vorbis, VorbisClose> vorbis_;
    stb_vorbis_info info_;
    float** pending_ = nullptr;
    std::size_t pending_frames_ = 0;
    std::size_t pending_at_ = 0;
    bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_vorbis_decoder(std::unique_ptr<ByteSource> source) {
    PushBuffer input(std::move(source));
    std::unique_ptr<stb_vorbis, VorbisClose> vorbis;
    while (!vorbis) {
        if (!input.more()) return std::unexpected(std::string("the Ogg Vorbis headers are incomplete"));
        int used = 0;
        int error = 0;
        vorbis.reset(stb_vorbis_open_pushdata(input.data(), input.size(), &used, &error, nullptr));
        if (vorbis) {
            input.consume(used);
        } else if (error != VORBIS_need_more_data) {
            return std::unexpected("not an Ogg Vorbis stream (error " + std::to_string(error) + ")");
        } else if (static_cast<std::size_t>(input.size()) > kMaxHeaderBytes) {
            return std::unexpected(std::string("the Ogg Vorbis headers are too large"));
        }
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    if (info.channels < 1 || info.channels > kMaxChannels) return std::unexpected(std::string("unsupported channel count"));
    if (info.sample_rate < 1 || info.sample_rate > kMaxSampleRate) return std::unexpected(std::string("unsupported sample rate"));
    return std::make_unique<VorbisDecoder>(std::move(input), std::move(vorbis), info);
}

}  // namespace pexlor::desktop::sound
