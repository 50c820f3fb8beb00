// WAV files come from the user's sound folder: whatever reads is whole
// frames of a supported format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "desktop/sound/wave_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto sound = pexlor::desktop::sound::read_wave(std::span(data, size));
    if (!sound) return 0;
    if (sound->channels == 0 || sound->sample_rate == 0) std::abort();
    if (sound->samples.size() % sound->channels != 0) std::abort();
    if (sound->samples.size() > size) std::abort();  // every sample comes from at least one byte
    return 0;
}
