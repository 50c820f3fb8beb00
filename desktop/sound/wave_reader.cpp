/*
 * Turns RIFF/WAVE bytes into interleaved float samples. One walk over the chunks yields a
 * WaveLayout, which settles the sample kind, the channel count, where the data starts and how many
 * whole frames there are. That walk must come first, because the decoding code divides by the
 * channel count and frame size it has checked. From there a sound is either pulled piece by piece
 * through WaveDecoder, which reads its source at computed offsets, or converted in one go by
 * read_wave.
 */
#include "desktop/sound/wave_reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "desktop/sound/sound_decoder.hpp"

namespace pexlor::desktop::sound {
namespace {

// Little-endian whatever the host: the bytes 44 AC give 0xAC44, which is 44100.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; a plain uint8_t would become a signed int, and a top byte
// of 0x80 or more would be shifted into its sign bit.
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
// Compares exactly four bytes, so p needs four readable bytes and the tag must be four characters
// long, as in "fmt " with its trailing space.
bool tag_is(const std::uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

// The chunk span holds just the bytes that were read, so its size decides which fields exist: 16
// bytes for the plain form, 40 for EXTENSIBLE.
std::expected<Format, std::string> parse_format(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) return std::unexpected("fmt chunk too short");
    Format f{u16(&chunk[0]), u16(&chunk[2]), u32(&chunk[4]), u16(&chunk[12]), u16(&chunk[14])};
    if (f.tag == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose first two bytes are the tag.
        if (chunk.size() < 40) return std::unexpected("EXTENSIBLE fmt chunk too short");
        // From here on an EXTENSIBLE file is handled like a plain one with this tag; the rest of
        // the GUID is not compared.
        f.tag = u16(&chunk[24]);
    }
    return f;
}

// The sample kinds a WAVE file may hold.
std::optional<SampleKind> sample_kind(std::uint16_t tag, std::uint16_t bits) {
    if (tag == kFormatIeeeFloat) {
        if (bits == 32) return SampleKind::F32;
        if (bits == 64) return SampleKind::F64;
        return std::nullopt;
    }
    if (tag != kFormatPcm) return std::nullopt;
    switch (bits) {
        case 8: return SampleKind::U8;
        case 16: return SampleKind::I16;
        case 24: return SampleKind::I24;
        case 32: return SampleKind::I32;
        default: return std::nullopt;
    }
}

// Keeps a position in frames, not bytes, and computes the file offset anew for each read, so the
// source needs no seek state.
class WaveDecoder final : public SoundDecoder {
public:
    WaveDecoder(std::unique_ptr<ByteSource> source, WaveLayout layout)
        : source_(std::move(source)), layout_(layout) {}

    SoundFormat format() const override { return SoundFormat::wav; }
    std::uint32_t sample_rate() const override { return layout_.sample_rate; }
    std::uint16_t channels() const override { return layout_.channels; }

    // Gives at most kChunkFrames frames per call, so a result shorter than the span is not the
    // end; with room for at least one frame, zero is.
    std::size_t read_frames(std::span<float> out) override {
        const std::size_t frame_bytes = layout_.frame_bytes();
        // The minimum is taken in 64 bits, so a large remaining count is not truncated before it
        // is compared.
        std::size_t want = std::min<std::uint64_t>(out.size() / layout_.channels, layout_.frames - next_);
        want = std::min(want, kChunkFrames);
        if (want == 0) return 0;
        bytes_.resize(want * frame_bytes);
        // The division drops a frame that was read in part: with 4-byte frames, 4098 bytes count
        // as 1024 frames.
        const std::size_t got = source_->read_at(layout_.data_offset + next_ * frame_bytes, bytes_) / frame_bytes;
        // With the total lowered to the new position, the next call finds nothing left and returns
        // 0 without reading.
        if (got < want) layout_.frames = next_ + got;  // the file shrank under us
        decode_wave_samples(layout_, std::span(bytes_).first(got * frame_bytes), out);
        next_ += got;
        return got;
    }

private:
    static constexpr std::size_t kChunkFrames = 4096;
    std::unique_ptr<ByteSource> source_;
    WaveLayout layout_;
    std::uint64_t next_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::expected<WaveLayout, std::string> read_wave_layout(ByteSource& source) {
    const std::uint64_t size = source.size();
    std::uint8_t head[12];
    if (source.read_at(0, head) != sizeof head || !tag_is(&head[0], "RIFF") || !tag_is(&head[8], "WAVE"))
        return std::unexpected("not a RIFF/WAVE file");
    // The RIFF size may be wrong in files cut short or written while streaming;
    // the chunks are walked within what the file really holds.
    std::optional<Format> format;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> data;  // offset, bytes
    std::uint64_t at = 12;
    // Chunks may come in either order, so nothing is judged until the walk ends. The first "fmt "
    // and the first "data" count; later ones are stepped over like unknown chunks.
    while (size - at >= 8) {
        std::uint8_t header[8];
        if (source.read_at(at, header) != sizeof header) break;
        const std::uint64_t declared = u32(header + 4);
        const std::uint64_t available = size - at - 8;
        const std::uint64_t body = std::min(declared, available);
        if (tag_is(header, "fmt ") && !format) {
            std::uint8_t fmt[40] = {};
            const std::size_t got = source.read_at(at + 8, std::span(fmt).first(std::min<std::uint64_t>(body, sizeof fmt)));
            auto parsed = parse_format(std::span(fmt, got));
            if (!parsed) return std::unexpected(parsed.error());
            format = *parsed;
        } else if (tag_is(header, "data") && !data) {
            data = {{at + 8, body}};
        }
        // A chunk that reaches the end is the last. Past this line declared is below available, so
        // even with the pad byte at stays within size and size - at cannot wrap. A 5-byte chunk at
        // 12 leads to 12 + 8 + 5 + 1 = 26.
        if (declared >= available) break;
        at += 8 + declared + (declared & 1);  // chunks are padded to even sizes
        if (at > size) break;
    }
    if (!format) return std::unexpected("no fmt chunk");
    if (!data) return std::unexpected("no data chunk");
    const Format& f = *format;
    const std::optional<SampleKind> kind = sample_kind(f.tag, f.bits);
    if (!kind)
        return std::unexpected("unsupported sample format (tag " + std::to_string(f.tag) + ", " +
                               std::to_string(f.bits) + " bits)");
    if (f.channels == 0 || f.channels > kMaxChannels) return std::unexpected("unsupported channel count");
    if (f.sample_rate == 0 || f.sample_rate > kMaxSampleRate) return std::unexpected("unsupported sample rate");
    WaveLayout layout{f.tag, *kind, f.channels, f.sample_rate, f.bits, data->first, 0};
    // Samples must be tightly packed: 24-bit stereo needs a block of 6 bytes, and one of 8 is
    // refused. The frame size is not zero here, since the bits are at least 8 and the channels at
    // least 1, so the division below holds.
    if (f.block_align != layout.frame_bytes()) return std::unexpected("block size does not match the sample format");
    layout.frames = data->second / layout.frame_bytes();  // a partial last frame is dropped
    return layout;
}

void decode_wave_samples(const WaveLayout& layout, std::span<const std::uint8_t> bytes, std::span<float> out) {
    decode_samples(layout.kind, bytes, out);
}

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_wave_decoder(std::unique_ptr<ByteSource> source) {
    // The layout is read before the source is moved into the decoder, which then owns it.
    auto layout = read_wave_layout(*source);
    if (!layout) return std::unexpected(layout.error());
    return std::make_unique<WaveDecoder>(std::move(source), *layout);
}

std::expected<WaveSound, std::string> read_wave(std::span<const std::uint8_t> bytes) {
    auto source = memory_source(bytes);
    const auto layout = read_wave_layout(*source);
    if (!layout) return std::unexpected(layout.error());
    WaveSound sound{layout->sample_rate, layout->channels, {}};
    // Sized before decoding, because the decoder fills a span and cannot grow the vector.
    sound.samples.resize(layout->frames * layout->channels);
    decode_wave_samples(*layout, bytes.subspan(layout->data_offset, layout->frames * layout->frame_bytes()), sound.samples);
    return sound;
}

}  // namespace pexlor::desktop::sound
