// Ogg Vorbis through stb_vorbis's push interface: the file is fed a block at
// a time, so a long file never sits whole in memory.
#include <algorithm>
#include <cstring>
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
// stb_vorbis allocates from an arena of ours: hostile headers (a comment
// count of 2^31, a cut comment list) then cannot ask for gigabytes, free
// garbage or leak, since the arena's frees are no-ops. It grows on demand.
constexpr std::size_t kFirstArena = 256 * 1024;
constexpr std::size_t kMaxArena = 16 * 1024 * 1024;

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
    VorbisDecoder(PushBuffer input, std::vector<char> arena, std::unique_ptr<stb_vorbis, VorbisClose> vorbis,
                  stb_vorbis_info info)
        : input_(std::move(input)), arena_(std::move(arena)), vorbis_(std::move(vorbis)), info_(info) {}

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
    std::vector<char> arena_;  // before vorbis_: the decoder lives in it
    std::unique_ptr<stb_vorbis, VorbisClose> vorbis_;
    stb_vorbis_info info_;
    float** pending_ = nullptr;
    std::size_t pending_frames_ = 0;
    std::size_t pending_at_ = 0;
    bool ended_ = false;
};

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

// stb_vorbis trusts the comment header's lengths (a length of 2^32 - 1
// allocates nothing and then writes 4 GiB), so the header is checked first:
// the second packet of the stream is reassembled from its Ogg pages and every
// length in it must lie within the packet.
bool comments_fit(ByteSource& source) {
    std::vector<std::uint8_t> packet;
    int packets_done = 0;
    std::uint64_t at = 0;
    while (at < kMaxHeaderBytes) {
        std::uint8_t head[27];
        if (source.read_at(at, head) != sizeof head || std::memcmp(head, "OggS", 4) != 0) return false;
        std::uint8_t lacing[255];
        const std::size_t segments = head[26];
        if (source.read_at(at + 27, std::span(lacing, segments)) != segments) return false;
        std::uint64_t body = at + 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            if (packets_done == 1) {
                const std::size_t old = packet.size();
                packet.resize(old + lacing[i]);
                if (source.read_at(body, std::span(packet).subspan(old)) != lacing[i]) return false;
            }
            body += lacing[i];
            if (lacing[i] < 255 && ++packets_done == 2) {
                // type 3, "vorbis", vendor length and vendor, count, then each length and text.
                if (packet.size() < 7 + 4 || packet[0] != 3) return false;
                std::size_t pos = 7;
                const auto take = [&](std::size_t n) {
                    if (packet.size() - pos < n) return false;
                    pos += n;
                    return true;
                };
                if (!take(4) || !take(le32(packet, 7))) return false;
                if (!take(4)) return false;
                const std::uint32_t count = le32(packet, pos - 4);
                for (std::uint32_t c = 0; c < count; ++c) {
                    if (!take(4) || !take(le32(packet, pos - 4))) return false;
                }
                return true;
            }
        }
        at = body;
    }
    return false;
}

}  // namespace

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_vorbis_decoder(std::unique_ptr<ByteSource> source) {
    if (!comments_fit(*source)) return std::unexpected(std::string("the Ogg Vorbis comment header is malformed"));
    PushBuffer input(std::move(source));
    std::vector<char> arena(kFirstArena);
    std::unique_ptr<stb_vorbis, VorbisClose> vorbis;
    bool need_more = true;
    while (!vorbis) {
        if (need_more && !input.more()) return std::unexpected(std::string("the Ogg Vorbis headers are incomplete"));
        int used = 0;
        int error = 0;
        const stb_vorbis_alloc alloc{arena.data(), static_cast<int>(arena.size())};
        vorbis.reset(stb_vorbis_open_pushdata(input.data(), input.size(), &used, &error, &alloc));
        need_more = true;
        if (vorbis) {
            input.consume(used);
        } else if (error == VORBIS_outofmem) {
            if (arena.size() >= kMaxArena) return std::unexpected(std::string("the Ogg Vorbis headers need too much memory"));
            arena.assign(arena.size() * 4, 0);
            need_more = false;
        } else if (error != VORBIS_need_more_data) {
            return std::unexpected("not an Ogg Vorbis stream (error " + std::to_string(error) + ")");
        } else if (static_cast<std::size_t>(input.size()) > kMaxHeaderBytes) {
            return std::unexpected(std::string("the Ogg Vorbis headers are too large"));
        }
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    if (info.channels < 1 || info.channels > kMaxChannels) return std::unexpected(std::string("unsupported channel count"));
    if (info.sample_rate < 1 || info.sample_rate > kMaxSampleRate) return std::unexpected(std::string("unsupported sample rate"));
    return std::make_unique<VorbisDecoder>(std::move(input), std::move(arena), std::move(vorbis), info);
}

}  // namespace pexlor::desktop::sound
