#pragma once
// Our own RIFF/WAVE reader for bind sounds and the audio probe: integer PCM
// of 8, 16, 24 and 32 bits, float of 32 and 64 bits, plain or EXTENSIBLE.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "desktop/common/sample_format.hpp"
#include "desktop/sound/byte_source.hpp"

namespace pexlor::desktop::sound {

struct WaveSound {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;  // interleaved frames, full scale at +-1

    std::size_t frame_count() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Where a file's samples are and how they are stored.
struct WaveLayout {
    std::uint16_t tag = 0;  // 1 integer PCM, 3 float (an EXTENSIBLE file's sub-format)
    SampleKind kind = SampleKind::I16;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t frames = 0;  // whole frames the file really holds

    std::size_t frame_bytes() const { return std::size_t{bits} / 8 * channels; }
};

// Errors name what is wrong ("not a RIFF/WAVE file", "no data chunk", ...).
// A chunk that claims more than the file holds is cut to what is there.
std::expected<WaveLayout, std::string> read_wave_layout(ByteSource& source);

// `frame_bytes` bytes per frame in, layout.channels samples per frame out.
void decode_wave_samples(const WaveLayout& layout, std::span<const std::uint8_t> bytes, std::span<float> out);

// The whole file at once (the probe, the tests).
std::expected<WaveSound, std::string> read_wave(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::desktop::sound
