/*
 * Tests the spectrum analyzer on generated blocks whose results can be worked out by hand or with
 * a slow reference. The analyzer carries state from call to call: analyze_block_pair updates its
 * smoothed values and numbers the frames, so tests that depend on history feed many blocks to one
 * instance. fft_magnitudes is also called directly to inspect the raw spectrum, which it leaves in
 * magnitudes[0] for the left side and magnitudes[1] for the right.
 */
#include "desktop/audio/spectrum_analyzer.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace pexlor::desktop::audio {
namespace spectrum_analyzer_test {
namespace {

// A continuous sine across blocks, full scale unless told.
class Sine {
public:
    Sine(double frequency, double rate) : step_(2.0 * std::numbers::pi * frequency / rate) {}
    // The sample counter survives between calls, so consecutive blocks join without a jump in
    // phase. A test that needs the same samples twice must keep the block, because another call
    // moves the tone on.
    std::vector<float> next_block() {
        std::vector<float> block(kFftSize);
        for (auto& sample : block) sample = static_cast<float>(std::sin(step_ * static_cast<double>(n_++)));
        return block;
    }

private:
    double step_;
    std::uint64_t n_ = 0;
};

const std::vector<float> kSilence(kFftSize, 0.0f);

struct BandCase {
    std::uint32_t rate;
    std::size_t band;
    BinRange expected;
};

TEST(SpectrumAnalyzer, BandTablesAtCommonRates) {
    // A low band can be narrower than one bin but still gets one: at 48 kHz a bin is 23.4375 Hz
    // wide, and bands 0 to 10 all read bin 1. At 8 kHz the top band ends at 1024, where the
    // spectrum itself stops.
    const BandCase cases[] = {
        {48000, 0, {1, 2}},     {48000, 10, {1, 2}},    {48000, 20, {3, 4}},     {48000, 64, {27, 28}},
        {48000, 96, {152, 160}}, {48000, 127, {809, 853}}, {44100, 0, {1, 2}},    {44100, 64, {29, 31}},
        {44100, 127, {880, 929}}, {8000, 0, {5, 6}},      {8000, 127, {982, 1024}},
    };
    for (const auto& c : cases) {
        const auto analyzer = spectrum_analyzer_new(c.rate);
        EXPECT_EQ(analyzer.bands[c.band], c.expected) << c.rate << " Hz band " << c.band;
    }
    for (std::size_t band = 0; band <= 10; ++band)
        EXPECT_EQ(spectrum_analyzer_new(48000).bands[band], (BinRange{1, 2})) << band;
}

TEST(SpectrumAnalyzer, FeatureRangesAtCommonRates) {
    struct Case {
        std::uint32_t rate;
        BinRange thud, texture, snap;
    };
    // The limits fall on whole bins of rate / 2048 Hz: the 48 kHz texture range from 64 to 149
    // spans about 1500 to 3500 Hz. At 8 kHz the snap range would start at the very end of the
    // spectrum, so it shrinks to the last bin alone.
    const Case cases[] = {
        {48000, {6, 17}, {64, 149}, {171, 213}},
        {44100, {7, 19}, {70, 163}, {186, 232}},
        {8000, {38, 102}, {384, 896}, {1023, 1024}},
    };
    for (const auto& c : cases) {
        const auto features = spectrum_analyzer_new(c.rate).features;
        EXPECT_EQ(features.thud, c.thud) << c.rate;
        EXPECT_EQ(features.texture, c.texture) << c.rate;
        EXPECT_EQ(features.snap, c.snap) << c.rate;
    }
}

TEST(SpectrumAnalyzer, TwoKilohertzOnTheLeftSettlesOnTheTexture) {
    auto analyzer = spectrum_analyzer_new(48000);
    Sine sine(2000.0, 48000.0);
    // Each frame moves the direction a fifth of the way to its target, which is -1 for sound on
    // the left alone: 0.8 × 0 - 0.2 = -0.2, then 0.8 × -0.2 - 0.2 = -0.36. By the fortieth frame
    // it is within 0.001 of -1.
    const float directions[] = {-0.2f, -0.36f, -0.488f, -0.590f, -0.672f};
    AudioFrame frame;
    for (int i = 1; i <= 40; ++i) {
        frame = analyze_block_pair(analyzer, sine.next_block(), kSilence);
        EXPECT_EQ(frame.seq, static_cast<std::uint64_t>(i));
        EXPECT_TRUE(frame.running);
        if (i <= 5) {
            EXPECT_NEAR(frame.direction, directions[i - 1], 0.001) << "frame " << i;
        }
    }
    EXPECT_NEAR(frame.leftTexture, 0.332, 0.005);
    for (const float other : {frame.leftThud, frame.leftSnap, frame.rightThud, frame.rightTexture, frame.rightSnap})
        EXPECT_NEAR(other, 0.0f, 1e-4f);  // only the window's side lobes reach them
    for (const float level : frame.right) EXPECT_EQ(level, -80.0f);
    // Energy is the mean of the six features, and just one of them is far from zero here: 0.332 /
    // 6 = 0.0553.
    EXPECT_NEAR(frame.energy, 0.0553, 0.001);
    EXPECT_LT(frame.direction, -0.99f);
}

TEST(SpectrumAnalyzer, ThudAndSnapFromTheirOwnBands) {
    struct Case {
        double frequency;
        float AudioFrame::*feature;
        double expected;
    };
    // At 48 kHz, 300 Hz is bin 12.8 and 4500 Hz is bin 192, inside the thud range [6, 17) and the
    // snap range [171, 213). Forty frames let the smoothing settle before the comparison.
    const Case cases[] = {{300.0, &AudioFrame::leftThud, 0.923}, {4500.0, &AudioFrame::leftSnap, 0.472}};
    for (const auto& c : cases) {
        auto analyzer = spectrum_analyzer_new(48000);
        Sine sine(c.frequency, 48000.0);
        AudioFrame frame;
        for (int i = 0; i < 40; ++i) frame = analyze_block_pair(analyzer, sine.next_block(), kSilence);
        EXPECT_NEAR(frame.*c.feature, c.expected, 0.005) << c.frequency << " Hz";
    }
}

TEST(SpectrumAnalyzer, BinCentreToneOnBothSides) {
    // 2343.75 Hz is bin 100 at 48 kHz; band 88 is [94, 99), just below it.
    auto analyzer = spectrum_analyzer_new(48000);
    Sine sine(2343.75, 48000.0);
    auto block = sine.next_block();
    auto frame = analyze_block_pair(analyzer, block, block);
    EXPECT_EQ(frame.seq, 1u);
    EXPECT_EQ(frame.direction, 0.0f);
    // The band's mean magnitude is near 0.4, which is 20 × log10(0.4) = -7.96 dB. The first frame
    // mixes 0.3 of that with 0.7 of the -80 dB floor: -2.39 - 56 = -58.39. Sixty frames later the
    // floor's share has vanished and the level reads -7.96.
    EXPECT_NEAR(frame.left[88], -58.39, 0.02);
    EXPECT_EQ(frame.left, frame.right);
    fft_magnitudes(analyzer, block, Side::left);
    EXPECT_NEAR(analyzer.magnitudes[0][100], 1.0, 0.01);  // full scale on a bin centre reads 0 dB
    for (int i = 0; i < 60; ++i) {
        block = sine.next_block();
        frame = analyze_block_pair(analyzer, block, block);
    }
    EXPECT_NEAR(frame.left[88], -7.96, 0.02);
    EXPECT_EQ(frame.direction, 0.0f);
}

// Every bin against the windowed DFT summed in double precision: the fast
// transform's splitting and butterflies must agree with the definition.
TEST(SpectrumAnalyzer, MagnitudesMatchTheDiscreteFourierTransform) {
    std::vector<double> cosine(kFftSize), sine(kFftSize);
    for (std::size_t m = 0; m < kFftSize; ++m) {
        cosine[m] = std::cos(2.0 * std::numbers::pi * static_cast<double>(m) / kFftSize);
        sine[m] = std::sin(2.0 * std::numbers::pi * static_cast<double>(m) / kFftSize);
    }
    const auto noise = [] {
        std::vector<float> block(kFftSize);
        std::uint32_t seed = 7;
        // The fixed seed repeats the same noise on every run. The upper 24 bits of the state,
        // divided by 2^23 and lowered by 1, give samples from -1 up to just below 1.
        for (auto& sample : block) sample = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
        return block;
    };
    const auto filled = [](auto at) {
        std::vector<float> block(kFftSize);
        for (std::size_t n = 0; n < kFftSize; ++n) block[n] = at(n);
        return block;
    };
    const struct {
        const char* name;
        std::vector<float> block;
    } cases[] = {
        {"noise", noise()},
        {"bin-centre tone", Sine(2343.75, 48000.0).next_block()},
        {"tone between bins", Sine(1234.5, 48000.0).next_block()},
        {"impulse", filled([](std::size_t n) { return n == 1000 ? 1.0f : 0.0f; })},
        {"constant", filled([](std::size_t) { return 0.5f; })},
        {"highest frequency", filled([](std::size_t n) { return n % 2 == 0 ? 1.0f : -1.0f; })},
    };
    auto analyzer = spectrum_analyzer_new(48000);
    for (const auto& c : cases) {
        fft_magnitudes(analyzer, c.block, Side::right);
        for (std::size_t k = 0; k < kMagnitudeCount; ++k) {
            double re = 0.0, im = 0.0;
            for (std::size_t n = 0; n < kFftSize; ++n) {
                const double x = static_cast<double>(c.block[n]) * analyzer.window[n];
                // The tables hold one full turn, so the product k * n is reduced modulo the block
                // length before the lookup.
                re += x * cosine[k * n % kFftSize];
                im -= x * sine[k * n % kFftSize];
            }
            // 512 is the scale at which a full-scale tone on a bin centre gives 1. The window is
            // taken from the analyzer, so a change to its shape moves both sides of the comparison
            // together.
            const double expected = std::sqrt(re * re + im * im) / 512.0;
            ASSERT_NEAR(analyzer.magnitudes[1][k], expected, 1e-6 + 1e-5 * expected) << c.name << ", bin " << k;
        }
    }
}

TEST(SpectrumAnalyzer, FirstFrameMixesIntoTheFloor) {
    auto analyzer = spectrum_analyzer_new(48000);
    Sine sine(1000.0, 48000.0);
    const auto block = sine.next_block();
    const auto frame = analyze_block_pair(analyzer, block, kSilence);
    // Transforming the same block again fills magnitudes[0] with the values the left levels were
    // made from. The comparison below is exact, so the float operations and their order must
    // mirror the analyzer's; a rearranged formula could differ in the last bit.
    fft_magnitudes(analyzer, block, Side::left);
    const auto range = analyzer.bands[70];
    float sum = 0.0f;
    for (auto k = range.start; k < range.end; ++k) sum += analyzer.magnitudes[0][k];
    const float level = std::min(std::max(20.0f * std::log10(sum / static_cast<float>(range.end - range.start)), -80.0f), 0.0f);
    EXPECT_EQ(frame.left[70], 0.3f * level + 0.7f * -80.0f);
}

TEST(SpectrumAnalyzer, SilenceAndTheQuietDecay) {
    auto analyzer = spectrum_analyzer_new(48000);
    Sine sine(2000.0, 48000.0);
    AudioFrame frame;
    for (int i = 0; i < 20; ++i) frame = analyze_block_pair(analyzer, sine.next_block(), kSilence);
    bool decayed = false;
    for (int i = 0; i < 60; ++i) {
        const auto before = frame;
        frame = analyze_block_pair(analyzer, kSilence, kSilence);
        const bool quiet = frame.energy < 0.0005f;
        // On silence a feature keeps 0.8 of its value per frame, and once energy is below 0.0005 a
        // further 0.95 applies, 0.76 in all. From a settled energy of 0.0553, 22 frames give about
        // 0.0004, so sixty silent frames are enough to reach the quiet case.
        const float factor = quiet ? 0.8f * 0.95f : 0.8f;
        EXPECT_NEAR(frame.leftTexture, before.leftTexture * factor, 1e-6f) << "silent frame " << i;
        EXPECT_NEAR(frame.left[100] + 80.0f, (before.left[100] + 80.0f) * 0.7f, 1e-3f);
        EXPECT_GE(frame.left[100], -80.0f);
        if (quiet) {
            decayed = true;
            // energy is taken before the decay and is not decayed itself
            EXPECT_NEAR(frame.energy, before.leftTexture * 0.8f / 6.0f, 1e-6f);
        }
    }
    EXPECT_TRUE(decayed);
}

TEST(SpectrumAnalyzer, NonFiniteSamplesCountAsSilence) {
    Sine sine(2000.0, 48000.0);
    std::vector<std::vector<float>> blocks;
    for (int i = 0; i < 6; ++i) blocks.push_back(sine.next_block());
    // The two copies differ at just two positions, NaN and infinity in one and zero in the other.
    // The three blocks that follow show that nothing of the bad samples stays behind in the
    // smoothed state.
    auto spoiled = blocks;
    auto zeroed = blocks;
    spoiled[1][700] = std::numeric_limits<float>::quiet_NaN();
    spoiled[2][5] = std::numeric_limits<float>::infinity();
    zeroed[1][700] = 0.0f;
    zeroed[2][5] = 0.0f;
    auto with_nan = spectrum_analyzer_new(48000);
    auto with_zero = spectrum_analyzer_new(48000);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto a = analyze_block_pair(with_nan, spoiled[i], spoiled[i]);
        const auto b = analyze_block_pair(with_zero, zeroed[i], zeroed[i]);
        EXPECT_EQ(a, b) << "frame " << i + 1;
        EXPECT_TRUE(std::isfinite(a.energy) && std::isfinite(a.direction) && std::isfinite(a.leftTexture));
    }
}

TEST(SpectrumAnalyzer, OverflowingBlocksKeepTheBandsInRange) {
    // Finite samples this large overflow the transform into infinities and
    // NaN; a NaN band mean must read as the floor, not spread into the levels.
    std::vector<float> huge(kFftSize);
    for (std::size_t i = 0; i < kFftSize; ++i) huge[i] = (i % 2 == 0 ? 3e38f : -3e38f);
    auto analyzer = spectrum_analyzer_new(48000);
    const auto frame = analyze_block_pair(analyzer, huge, huge);
    bool any_nan_magnitude = false;
    for (const float m : analyzer.magnitudes[0]) any_nan_magnitude |= std::isnan(m);
    // Without a NaN in the spectrum the range checks below would pass without testing this case,
    // so its presence is asserted first.
    ASSERT_TRUE(any_nan_magnitude);
    for (const auto* side : {&frame.left, &frame.right})
        for (const float level : *side) {
            EXPECT_GE(level, -80.0f);
            EXPECT_LE(level, 0.0f);
        }
}

TEST(SpectrumAnalyzerDeathTest, WrongBlockLengthIsFatal) {
    auto analyzer = spectrum_analyzer_new(48000);
    const std::vector<float> short_block(1000, 0.0f);
    // EXPECT_DEATH runs the call in a child process, so its end does not stop this program; the
    // text is matched against what the child writes to stderr.
    EXPECT_DEATH(fft_magnitudes(analyzer, short_block, Side::left), "FFT input length mismatch");
}

}  // namespace
}  // namespace spectrum_analyzer_test
}  // namespace pexlor::desktop::audio
