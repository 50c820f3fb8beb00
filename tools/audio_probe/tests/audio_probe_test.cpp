/*
 * Builds wave files in memory, decodes them with read_wave and checks the lines that probe_frames
 * returns. One test compares figures across channel counts and sample formats, and one repeats the
 * analysis by hand and compares whole texts. The last skips the decoder and passes in a sound that
 * is too short.
 */
#include "tools/audio_probe/audio_probe.hpp"

#include <bit>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/audio/spectrum_analyzer.hpp"
#include "desktop/sound/tests/wave_bytes.hpp"

namespace pexlor::tools {
namespace audio_probe_test {
namespace {

using namespace desktop::sound::testing_wave;

// 40 blocks and a bit of a 2 kHz sine at 48 kHz; `channels` copies per frame,
// only the first carrying the tone when `left_only`.
Bytes sine_wave(std::uint16_t channels, bool as_float, bool left_only) {
    // 82920 frames: the 1000 left over are less than a block, so exactly 40 lines are due.
    const std::size_t frames = 40 * 2048 + 1000;
    Bytes data;
    for (std::size_t n = 0; n < frames; ++n) {
        const double value = std::sin(2.0 * std::numbers::pi * 2000.0 * static_cast<double>(n) / 48000.0);
        for (std::uint16_t ch = 0; ch < channels; ++ch) {
            const double sample = (ch == 0 || !left_only) ? value : 0.0;
            if (as_float)
                put32(data, std::bit_cast<std::uint32_t>(static_cast<float>(sample)));
            else
                put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample * 32767.0))));
        }
    }
    // 1 and 3 are the wave format tags for integer PCM and IEEE float.
    return wave(fmt_body(as_float ? 3 : 1, channels, 48000, as_float ? 32 : 16, false), data);
}

TEST(AudioProbe, OneLinePerWholeBlockPairWithTheAnalysersFigures) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        bool as_float;
        double right_texture;  // mono repeats the left
    };
    const Case cases[] = {{"mono 16-bit", 1, false, 0.332}, {"stereo 16-bit", 2, false, 0.0},
                          {"mono float", 1, true, 0.332},   {"stereo float", 2, true, 0.0}};
    for (const auto& c : cases) {
        // The tone is on the left only. Mono is unaffected, because its single channel is channel
        // 0.
        const auto sound = desktop::sound::read_wave(sine_wave(c.channels, c.as_float, true));
        ASSERT_TRUE(sound) << c.name;
        const auto lines = probe_frames(*sound);
        ASSERT_EQ(lines.size(), 40u) << c.name;  // the partial last block is dropped
        const auto first = nlohmann::json::parse(lines.front());
        const auto last = nlohmann::json::parse(lines.back());
        EXPECT_EQ(first["seq"], 1) << c.name;
        EXPECT_EQ(last["seq"], 40) << c.name;
        EXPECT_NEAR(last["leftTexture"].get<double>(), 0.332, 0.005) << c.name;
        EXPECT_NEAR(last["rightTexture"].get<double>(), c.right_texture, 0.005) << c.name;
        // Negative leans left: the silent right channel pulls the stereo figure to -0.2, while
        // mono feeds both sides the same samples and stays at 0.
        EXPECT_NEAR(first["direction"].get<double>(), c.channels == 2 ? -0.2 : 0.0, 0.001) << c.name;
    }
}

TEST(AudioProbe, StereoFloatMatchesTheAnalyserDirectly) {
    const auto sound = desktop::sound::read_wave(sine_wave(2, true, false));
    ASSERT_TRUE(sound);
    const auto lines = probe_frames(*sound);
    // A fresh analyzer fed the same blocks in the same order; the texts carry the sequence number,
    // so a skipped or reordered block would break the match.
    auto analyzer = desktop::audio::spectrum_analyzer_new(48000);
    std::vector<float> block(2048);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The factor 2 steps over the right channel. Both channels hold the same tone here, so one
        // block can serve as both sides.
        for (std::size_t n = 0; n < 2048; ++n) block[n] = sound->samples[(i * 2048 + n) * 2];
        EXPECT_EQ(lines[i], desktop::audio::audio_frame_text(desktop::audio::analyze_block_pair(analyzer, block, block)));
    }
}

TEST(AudioProbe, ShortSoundGivesNoFrames) {
    // 2047 frames of two samples each, one frame short of a block.
    desktop::sound::WaveSound sound{44100, 2, std::vector<float>(2 * 2047, 0.25f)};
    EXPECT_TRUE(probe_frames(sound).empty());
}

}  // namespace
}  // namespace audio_probe_test
}  // namespace pexlor::tools
