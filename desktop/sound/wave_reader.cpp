#include "desktop/sound/wave_reader.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <string_view>

namespace pexlor::desktop::sound {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kMaxChannels = 32;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
bool tag_is(const std::uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

std::expected<Format, std::string> parse_format(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) return std::unexpected("fmt chunk too short");
    Format f{u16(&chunk[0]), u16(&chunk[2]), u32(&chunk[4]), u16(&chunk[12]), u16(&chunk[14])};
    if (f.tag == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose first two bytes are the tag.
        if (chunk.size() < 40) return std::unexpected("EXTENSIBLE fmt chunk too short");
        f.tag = u16(&chunk[24]);
    }
    return f;
}

bool decodable(const Format& f) {
    if (f.tag == kFormatPcm) return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
    return f.tag == kFormatFloat && (f.bits == 32 || f.bits == 64);
}

float decode_sample(const std::uint8_t* p, const Format& f) {
    if (f.tag == kFormatFloat) {
        if (f.bits == 32) return std::bit_cast<float>(u32(p));
        const std::uint64_t bits = std::uint64_t{u32(p)} | (std::uint64_t{u32(p + 4)} << 32);
        return static_cast<float>(std::bit_cast<double>(bits));
    }
    switch (f.bits) {
        case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
        case 24: {
            const auto raw = static_cast<std::int32_t>((std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) |
                                                       (std::uint32_t{p[2]} << 24)) >> 8;
            return static_cast<float>(raw) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

}  // namespace

std::expected<WaveSound, std::string> read_wave(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !tag_is(&bytes[0], "RIFF") || !tag_is(&bytes[8], "WAVE"))
        return std::unexpected("not a RIFF/WAVE file");
    // The RIFF size may be wrong in files cut short or written while streaming;
    // the chunks are walked within what the file really holds.
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        const std::uint8_t* header = &bytes[at];
        const std::size_t declared = u32(header + 4);
        const std::size_t available = bytes.size() - at - 8;
        const auto body = bytes.subspan(at + 8, std::min(declared, available));
        if (tag_is(header, "fmt ") && !format) {
            auto parsed = parse_format(body);
            if (!parsed) return std::unexpected(parsed.error());
            format = *parsed;
        } else if (tag_is(header, "data") && !data) {
            data = body;
        }
        if (declared >= available) break;
        at += 8 + declared + (declared & 1);  // chunks are padded to even sizes
        if (at > bytes.size()) break;
    }
    if (!format) return std::unexpected("no fmt chunk");
    if (!data) return std::unexpected("no data chunk");
    const Format& f = *format;
    if (!decodable(f))
        return std::unexpected("unsupported sample format (tag " + std::to_string(f.tag) + ", " +
                               std::to_string(f.bits) + " bits)");
    if (f.channels == 0 || f.channels > kMaxChannels) return std::unexpected("unsupported channel count");
    if (f.sample_rate == 0) return std::unexpected("sample rate of 0");
    const std::size_t sample_bytes = f.bits / 8u;
    const std::size_t frame_bytes = sample_bytes * f.channels;
    if (f.block_align != frame_bytes) return std::unexpected("block size does not match the sample format");

    WaveSound sound{f.sample_rate, f.channels, {}};
    const std::size_t frames = data->size() / frame_bytes;  // a partial last frame is dropped
    sound.samples.resize(frames * f.channels);
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = decode_sample(data->data() + i * sample_bytes, f);
    return sound;
}

}  // namespace pexlor::desktop::sound
