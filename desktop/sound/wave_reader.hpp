#pragma once
// Our own RIFF/WAVE reader for bind sounds and the audio probe: integer PCM
// of 8, 16, 24 and 32 bits, float of 32 and 64 bits, plain or EXTENSIBLE.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace pexlor::desktop::sound {

struct WaveSound {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;  // interleaved frames, full scale at +-1

    std::size_t frame_count() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Errors name what is wrong ("not a RIFF/WAVE file", "no data chunk", ...).
// A data chunk that claims more than the file holds is read as far as it goes.
std::expected<WaveSound, std::string> read_wave(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::desktop::sound
