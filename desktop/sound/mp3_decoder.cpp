// MP3 through libmpg123's feed interface: our own reader hands it blocks of
// the file from the first trusted frame on, so it never resynchronises its
// way into a file that is no MP3 at all.
#include <mpg123.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "desktop/sound/sound_decoder.hpp"

namespace pexlor::desktop::sound {
namespace {

constexpr std::size_t kReadBlock = 16 * 1024;
// Room for 8192 float samples per decode.
constexpr std::size_t kOutputBytes = 32 * 1024;
// Bytes fed without a sample coming out before the stream is given up.
constexpr std::size_t kMaxSilentFeed = 1024 * 1024;

struct HandleDelete {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDelete>;

// Keeps one decoded block in output_. read_frames copies from it and calls decode_next when it
// runs out; decode_next in turn feeds file blocks to mpg123 until samples appear.
class Mp3Decoder final : public SoundDecoder {
public:
    Mp3Decoder(std::unique_ptr<ByteSource> source, std::uint64_t first_frame, Handle handle)
        : source_(std::move(source)), next_(first_frame), handle_(std::move(handle)), output_(kOutputBytes / sizeof(float)) {}

    // Decodes up to the first samples to learn the format.
    std::expected<void, std::string> start() {
        // Must succeed before read_frames is used, which divides by channels_. The samples decoded
        // here stay pending, so the beginning of the sound is not lost.
        if (!decode_next()) return std::unexpected(std::string("no MPEG audio frame could be decoded"));
        if (channels_ < 1 || channels_ > 2 || rate_ < 1 || rate_ > kMaxSampleRate)
            return std::unexpected(std::string("unsupported MPEG audio format"));
        return {};
    }

    SoundFormat format() const override { return SoundFormat::mp3; }
    std::uint32_t sample_rate() const override { return rate_; }
    std::uint16_t channels() const override { return channels_; }

    std::size_t read_frames(std::span<float> out) override {
        // Rounded down to whole frames: 7 floats of stereo give 6.
        const std::size_t capacity = out.size() / channels_ * channels_;
        std::size_t written = 0;
        while (written < capacity) {
            if (pending_at_ < pending_) {
                const std::size_t n = std::min(capacity - written, pending_ - pending_at_);
                std::copy_n(output_.begin() + static_cast<std::ptrdiff_t>(pending_at_), n, out.begin() + static_cast<std::ptrdiff_t>(written));
                written += n;
                pending_at_ += n;
                continue;
            }
            if (!decode_next()) break;
        }
        // Fewer frames than asked for means the stream has ended or failed, and later calls return
        // 0.
        return written / channels_;
    }

private:
    // The next decoded samples into output_; false at the end or on a fault.
    bool decode_next() {
        std::size_t fed_without_output = 0;
        while (!ended_) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_.get(), reinterpret_cast<unsigned char*>(output_.data()),
                                           output_.size() * sizeof(float), &done);
            // The format is announced ahead of its samples, so it is stored and the read is tried
            // again.
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0;
                int encoding = 0;
                mpg123_getformat(handle_.get(), &rate, &channels, &encoding);
                if (encoding != MPG123_ENC_FLOAT_32) return end();
                // A stream that changes its format half way is played up to there.
                if (rate_ != 0 && (rate != static_cast<long>(rate_) || channels != channels_)) return end();
                rate_ = static_cast<std::uint32_t>(rate);
                channels_ = static_cast<std::uint16_t>(channels);
                continue;
            }
            // Looked at before the other results, so samples that arrive along with a request for
            // more input are still played.
            if (done > 0) {
                if (channels_ == 0) return end();
                pending_ = done / sizeof(float) / channels_ * channels_;
                pending_at_ = 0;
                return true;
            }
            if (result == MPG123_NEED_MORE) {
                // Each feed counts as a full 16 KiB block, even a shorter one. The limit of 1 MiB
                // is 64 blocks and the test is for more than that, so the 65th is still fed and
                // the stream is given up after it.
                if (fed_without_output > kMaxSilentFeed || !feed()) return end();
                fed_without_output += kReadBlock;
                continue;
            }
            // An OK without samples goes round again; the end of the stream or an error stops
            // decoding.
            if (result != MPG123_OK) return end();
        }
        return false;
    }

    bool feed() {
        std::uint8_t block[kReadBlock];
        const std::size_t got = source_->read_at(next_, block);
        // 0 is the end of the source or a read error; both end the sound.
        if (got == 0) return false;
        next_ += got;
        return mpg123_feed(handle_.get(), block, got) == MPG123_OK;
    }

    bool end() {
        // Stays set, so decode_next no longer calls mpg123 after an end or a fault.
        ended_ = true;
        return false;
    }

    std::unique_ptr<ByteSource> source_;
    // Offset in the source of the next byte to feed.
    std::uint64_t next_;
    Handle handle_;
    std::vector<float> output_;
    // Samples valid in output_; pending_at_ is the first not yet handed out, and equal values mean
    // a new decode is needed.
    std::size_t pending_ = 0;
    std::size_t pending_at_ = 0;
    // 0 until the first format is known, which is how decode_next tells a first format from a
    // change.
    std::uint32_t rate_ = 0;
    std::uint16_t channels_ = 0;
    bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_mp3_decoder(std::unique_ptr<ByteSource> source,
                                                                           std::uint64_t first_frame) {
    // Sounds may be opened from several threads; the library is set up once for the process.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    // Owned from here on, so each early return below frees the handle.
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle) return std::unexpected("mpg123: " + std::string(mpg123_plain_strerror(error)));
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Float output at the stream's own rate and channels; the mixer converts.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    // All formats were cleared above, so float at the library's own rates is the only output left
    // to choose. That is what lets output_ be a vector of floats.
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle.get()) != MPG123_OK)
        return std::unexpected("mpg123: " + std::string(mpg123_strerror(handle.get())));
    auto decoder = std::make_unique<Mp3Decoder>(std::move(source), first_frame, std::move(handle));
    // A failed start destroys the decoder, and with it the source and the handle.
    if (auto started = decoder->start(); !started) return std::unexpected(started.error());
    return decoder;
}

}  // namespace pexlor::desktop::sound
