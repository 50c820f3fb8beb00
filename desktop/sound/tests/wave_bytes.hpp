/*
 * Builds WAVE images in memory by appending little-endian fields to a byte vector: a fmt body and
 * the sample data go into wave(), which adds the chunk and file headers. Nothing is validated, so
 * tests can also ask for formats that a reader must refuse.
 */
#pragma once
// Writes small RIFF/WAVE files byte by byte for tests.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace pexlor::desktop::sound::testing_wave {

using Bytes = std::vector<std::uint8_t>;

// Bits above the low 16 are dropped; 0x1234 is stored as 34 12.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}
inline void put_chunk(Bytes& b, const char* tag, const Bytes& body) {
    put_tag(b, tag);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte is not counted in the size above: a 3-byte body says 3 and takes 4.
    if (body.size() % 2) b.push_back(0);
}

inline Bytes fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, bool extensible) {
    Bytes f;
    // The extensible form hides the real tag behind 0xFFFE and repeats it in the sub-format below.
    put16(f, extensible ? 0xFFFE : tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, static_cast<std::uint16_t>(channels * bits / 8));
    put16(f, bits);
    if (extensible) {
        // Bytes that follow this field: 2 for valid bits, 4 for the speaker mask, 16 for the GUID.
        put16(f, 22);
        put16(f, bits);
        put32(f, 0x3);
        put16(f, tag);  // sub-format GUID: the tag, then the fixed tail
        const std::uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        f.insert(f.end(), std::begin(tail), std::end(tail));
    }
    return f;
}

// `before_data` must hold complete chunks, since it is inserted as it is.
inline Bytes wave(const Bytes& fmt, const Bytes& data, const Bytes& before_data = {}) {
    Bytes chunks;
    put_tag(chunks, "WAVE");
    put_chunk(chunks, "fmt ", fmt);
    chunks.insert(chunks.end(), before_data.begin(), before_data.end());
    put_chunk(chunks, "data", data);
    Bytes out;
    put_tag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(chunks.size()));
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

// A float WAV whose every sample is `level`.
inline Bytes level_wave(std::uint32_t rate, std::uint16_t channels, std::size_t frames, float level) {
    Bytes data;
    for (std::size_t i = 0; i < frames * channels; ++i) put32(data, std::bit_cast<std::uint32_t>(level));
    return wave(fmt_body(3, channels, rate, 32, false), data);
}

}  // namespace pexlor::desktop::sound::testing_wave
