/*
 * Cuts a decoded sound into whole blocks and passes each left and right pair through one analyzer,
 * in order. The analyzer lives across the loop because its frames are numbered and build on one
 * another.
 */
#include "tools/audio_probe/audio_probe.hpp"

#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/audio/spectrum_analyzer.hpp"

namespace pexlor::tools {

std::vector<std::string> probe_frames(const desktop::sound::WaveSound& sound) {
    using desktop::audio::kFftSize;
    std::vector<std::string> lines;
    if (sound.channels == 0) return lines;
    auto analyzer = desktop::audio::spectrum_analyzer_new(sound.sample_rate);
    const std::size_t right_channel = sound.channels > 1 ? 1 : 0;
    std::vector<float> left(kFftSize), right(kFftSize);
    const std::size_t blocks = sound.frame_count() / kFftSize;  // a partial last block is dropped
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t i = 0; i < kFftSize; ++i) {
            // Samples are interleaved by channel: with 2048-frame blocks in stereo, block 1 starts
            // at sample 4096 on the left and 4097 on the right.
            const std::size_t frame = (block * kFftSize + i) * sound.channels;
            left[i] = sound.samples[frame];
            right[i] = sound.samples[frame + right_channel];
        }
        lines.push_back(desktop::audio::audio_frame_text(desktop::audio::analyze_block_pair(analyzer, left, right)));
    }
    return lines;
}

}  // namespace pexlor::tools
