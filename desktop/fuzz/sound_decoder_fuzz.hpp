#pragma once
// Sound files come from the user's folders: whatever opens decodes to its end
// in whole frames of a format the mixer takes, and never reads past the input.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "desktop/sound/sound_decoder.hpp"

namespace pexlor::desktop::sound::fuzzing {

inline void decode_to_end(std::expected<std::unique_ptr<SoundDecoder>, std::string> decoder, std::size_t input_size) {
    if (!decoder) return;
    SoundDecoder& d = **decoder;
    if (d.channels() < 1 || d.channels() > kMaxChannels) std::abort();
    if (d.sample_rate() < 1 || d.sample_rate() > kMaxSampleRate) std::abort();
    std::vector<float> block(1000 * std::size_t{d.channels()});
    std::size_t total = 0;
    // Lossy codecs make many samples per byte; a generous bound still catches a decoder that never ends.
    const std::size_t bound = 4096 + input_size * 2048;
    while (const std::size_t frames = d.read_frames(block)) {
        if (frames > 1000) std::abort();
        total += frames;
        if (total > bound) std::abort();
    }
}

}  // namespace pexlor::desktop::sound::fuzzing
