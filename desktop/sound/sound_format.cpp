#include <array>
#include <cstring>

#include "desktop/sound/sound_decoder.hpp"

namespace pexlor::desktop::sound {
namespace {

// An MPEG audio frame header's length in bytes; 0 when the four bytes are no
// valid header (free bit rate included: its length cannot be known).
struct MpegFrame {
    std::uint32_t length = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t version_layer = 0;  // the bits that must stay the same from frame to frame
};

MpegFrame mpeg_frame(const std::uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return {};
    static constexpr std::uint16_t v1[3][15] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},        // III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},       // II
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},    // I
    };
    static constexpr std::uint16_t v2[3][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    };
    static constexpr std::uint32_t rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const std::uint32_t kbps = (mpeg1 ? v1 : v2)[layer - 1][bitrate_index];
    const std::uint32_t rate = rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    std::uint32_t length = 0;
    if (layer == 3) {
        length = (12 * kbps * 1000 / rate + padding) * 4;
    } else {
        const std::uint32_t factor = (layer == 1 && !mpeg1) ? 72 : 144;
        length = factor * kbps * 1000 / rate + padding;
    }
    return {length, rate, static_cast<std::uint8_t>(h[1] & 0x1E)};
}

// The size of the ID3v2 tag at `at` (header, body and footer); 0 when none.
std::uint64_t id3v2_size(ByteSource& source, std::uint64_t at) {
    std::uint8_t h[10];
    if (source.read_at(at, h) != sizeof h || std::memcmp(h, "ID3", 3) != 0) return 0;
    if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) return 0;
    const std::uint64_t body = (std::uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    const bool footer = h[3] >= 4 && (h[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

bool frames_follow(ByteSource& source, std::uint64_t at) {
    const std::uint64_t end = source.size();
    MpegFrame first{};
    for (int i = 0; i < kMp3FramesToTrust; ++i) {
        if (at == end && i > 0) return true;  // a short clip that ends on a frame boundary
        std::uint8_t h[4];
        if (source.read_at(at, h) != sizeof h) return false;
        const MpegFrame frame = mpeg_frame(h);
        if (frame.length == 0) return false;
        if (i == 0) first = frame;
        else if (frame.version_layer != first.version_layer || frame.sample_rate != first.sample_rate) return false;
        at += frame.length;
        if (at > end) return i > 0;  // the last frame may be cut short
    }
    return true;
}

}  // namespace

std::string_view format_name(SoundFormat format) {
    switch (format) {
        case SoundFormat::wav: return "wav";
        case SoundFormat::ogg: return "ogg";
        case SoundFormat::mp3: return "mp3";
    }
    return "";
}

std::expected<std::uint64_t, std::string> find_mp3_frames(ByteSource& source) {
    std::uint64_t at = 0;
    // Some files carry more than one tag in a row.
    for (int tags = 0; tags < 4; ++tags) {
        const std::uint64_t tag = id3v2_size(source, at);
        if (tag == 0) break;
        at += tag;
    }
    // Encoders may pad between the tag and the first frame; look a little way.
    constexpr std::size_t kSearch = 4096;
    std::array<std::uint8_t, kSearch + 3> window{};
    const std::size_t got = source.read_at(at, window);
    for (std::size_t i = 0; i + 4 <= got; ++i)
        if (window[i] == 0xFF && frames_follow(source, at + i)) return at + i;
    return std::unexpected(std::string("no run of MPEG audio frames"));
}

std::expected<SoundFormat, std::string> sniff_format(ByteSource& source) {
    std::uint8_t head[12] = {};
    const std::size_t got = source.read_at(0, head);
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return SoundFormat::wav;
    if (got >= 4 && std::memcmp(head, "OggS", 4) == 0) return SoundFormat::ogg;
    if (find_mp3_frames(source)) return SoundFormat::mp3;
    return std::unexpected(std::string("not a WAV, Ogg Vorbis or MP3 file"));
}

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_decoder(std::unique_ptr<ByteSource> source) {
    if (!source) return std::unexpected(std::string("no sound"));
    const auto format = sniff_format(*source);
    if (!format) return std::unexpected(format.error());
    switch (*format) {
        case SoundFormat::wav: return open_wave_decoder(std::move(source));
        case SoundFormat::ogg: return open_vorbis_decoder(std::move(source));
        case SoundFormat::mp3: {
            const auto first = find_mp3_frames(*source);
            return open_mp3_decoder(std::move(source), *first);
        }
    }
    return std::unexpected(std::string("unknown format"));
}

}  // namespace pexlor::desktop::sound
