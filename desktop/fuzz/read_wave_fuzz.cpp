// WAV files come from the user's sound folder: whatever reads is whole
// frames of a supported format, and the streaming decoder that plays bind
// sounds gives the same samples as the whole-file reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "desktop/fuzz/sound_decoder_fuzz.hpp"
#include "desktop/sound/wave_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pexlor::desktop::sound;
    const auto sound = read_wave(std::span(data, size));
    auto decoder = open_wave_decoder(memory_source(std::span(data, size)));
    if (sound.has_value() != decoder.has_value()) std::abort();
    if (!sound) return 0;
    if (sound->channels == 0 || sound->sample_rate == 0) std::abort();
    if (sound->samples.size() % sound->channels != 0) std::abort();
    if (sound->samples.size() > size) std::abort();  // every sample comes from at least one byte
    std::vector<float> streamed(sound->samples.size() + 16);
    std::size_t at = 0;
    for (;;) {
        const std::size_t room = std::min<std::size_t>(999 * sound->channels, streamed.size() - at);
        const std::size_t frames = (*decoder)->read_frames(std::span(streamed).subspan(at, room));
        if (frames == 0) break;
        at += frames * sound->channels;
    }
    if (at != sound->samples.size()) std::abort();
    if (at > 0 && std::memcmp(streamed.data(), sound->samples.data(), at * sizeof(float)) != 0) std::abort();
    return 0;
}
