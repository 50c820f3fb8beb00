#pragma once
// Turns pairs of 2048-sample blocks into smoothed audio frames: 128 log-spaced
// band levels per side, three loudness features per side, a balance and an
// energy. Everything is sized at construction; a block pair allocates only
// the frame's two lists.
#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "overlay/messages/audio_frame.hpp"

namespace pexlor::desktop::audio {

using overlay::AudioFrame;

inline constexpr std::size_t kFftSize = 2048;
inline constexpr std::size_t kMagnitudeCount = kFftSize / 2;

// A half-open range [start, end) of FFT bins, never empty, within 1..1023.
struct BinRange {
    std::uint32_t start = 1;
    std::uint32_t end = 2;
    friend bool operator==(const BinRange&, const BinRange&) = default;
};

struct FeatureRanges {
    BinRange thud;
    BinRange texture;
    BinRange snap;
};

struct BandFeatures {
    float thud = 0.0f;
    float texture = 0.0f;
    float snap = 0.0f;
};

enum class Side { left, right };

// A block is real, so it goes through a 1024-point complex transform (even
// samples as real parts, odd ones as imaginary parts) whose result is then
// split into the 2048-point spectrum.
struct SpectrumAnalyzer {
    std::size_t fft_size = kFftSize;
    std::vector<std::complex<float>> twiddles;    // 1024, e^(-2πik/2048)
    std::vector<std::uint16_t> bit_reversal;      // 1024, over 10 bits
    // Each butterfly pass's twiddles from its fourth on, end to end, so a
    // pass reads them in order: 4 for the 8-point groups, 8, ..., 512.
    std::vector<float> pass_twiddles_re, pass_twiddles_im;
    std::vector<float> window;                    // 2048, Hann over 2047
    std::array<BinRange, overlay::kSpectrumBands> bands{};
    FeatureRanges features{};
    std::array<std::vector<float>, 2> work;       // real parts, imaginary parts: 1024 each
    std::array<std::vector<float>, 2> magnitudes;          // left, right
    std::array<std::vector<float>, 2> smoothed_bands;      // left, right, dB
    // left thud, texture, snap, then right thud, texture, snap
    std::array<float, 6> smoothed_features{};
    float direction = 0.0f;
    std::uint64_t seq = 0;
};

SpectrumAnalyzer spectrum_analyzer_new(std::uint32_t sample_rate);

// Windows and transforms one block into the side's magnitude list.
void fft_magnitudes(SpectrumAnalyzer& analyzer, std::span<const float> block, Side side);

BandFeatures band_features(std::span<const float> magnitudes, const FeatureRanges& ranges);

// One frame from one block pair (2048 samples each), updating the smoothed state.
AudioFrame analyze_block_pair(SpectrumAnalyzer& analyzer, std::span<const float> left, std::span<const float> right);

}  // namespace pexlor::desktop::audio
