/*
 * Builds the lookup tables for a 2048-point transform once, then turns each left and right block
 * pair into one smoothed frame. Both sides' blocks become magnitude lists, which are averaged into
 * decibel bands and into three loudness features; balance and energy come from the smoothed
 * features. The sides share one pair of work buffers, so their transforms run one after the other.
 * Smoothed bands, features, direction and the sequence number carry over from one pair to the
 * next, so pairs must arrive in time order.
 */
#include "desktop/audio/spectrum_analyzer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexlor::desktop::audio {
namespace {

constexpr std::size_t kHalfSize = kFftSize / 2;
// 2^10 is 1024, so this must change together with kHalfSize.
constexpr int kHalfBits = 10;

// Four floats as one SSE register on both builds; only +, - and * on them,
// so the results are the same bytes as the scalar operations would give.
typedef float Float4 __attribute__((vector_size(16)));

// The copy lets the pointer sit at any float boundary; dereferencing it as a Float4 would demand
// 16-byte alignment.
Float4 load4(const float* from) {
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
void store4(float* to, Float4 v) { std::memcpy(to, &v, sizeof v); }

// The maths library's float functions differ between the two builds' C
// runtimes in the last bits; the double ones rounded to float agree.
float cos_f(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float sin_f(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float pow_f(float x, float y) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y))); }
float log10_f(float x) { return static_cast<float>(std::log10(static_cast<double>(x))); }

// Max with the lower bound first, then min with the upper: NaN passes through.
float limit(float value, float lower, float upper) { return std::min(std::max(value, lower), upper); }

// The negated test also catches NaN, which becomes bin 1. Bin 0, the constant offset, is never
// chosen: 0.4 rounds to 0 and gives 1.
std::uint32_t bin_start(float position) {
    auto rounded = std::round(position);  // halves away from zero
    if (!(rounded > 0.0f)) return 1;
    if (rounded > 1023.0f) return 1023;
    return static_cast<std::uint32_t>(rounded);
}

// The end is exclusive and reaches at most 1024, the length of a magnitude list. A NaN or negative
// high position leaves it at 0, and the last step lifts it to start + 1, so dividing by the width
// is always defined.
BinRange bin_range(float low_position, float high_position) {
    const auto start = bin_start(low_position);
    auto rounded = std::round(high_position);
    std::uint32_t end = 0;
    if (rounded > 1024.0f)
        end = 1024;
    else if (rounded > 0.0f)
        end = static_cast<std::uint32_t>(rounded);
    if (end <= start) end = start + 1;
    return {start, end};
}

// A bin is sample_rate / 2048 Hz wide. At 48000 Hz, 150 to 400 Hz is 6.4 to 17.07, hence bins [6,
// 17).
BinRange frequency_range(float low_hz, float high_hz, float sample_rate) {
    return bin_range(low_hz * 2048.0f / sample_rate, high_hz * 2048.0f / sample_rate);
}

// Root mean square over the range, times 2.5, so an RMS of 0.4 or more reads as 1.
float range_level(std::span<const float> magnitudes, BinRange range) {
    float sum_of_squares = 0.0f;
    for (auto k = range.start; k < range.end; ++k) sum_of_squares += magnitudes[k] * magnitudes[k];
    return limit(std::sqrt(sum_of_squares / static_cast<float>(range.end - range.start)) * 2.5f, 0.0f, 1.0f);
}

}  // namespace

SpectrumAnalyzer spectrum_analyzer_new(std::uint32_t sample_rate) {
    SpectrumAnalyzer a;
    a.twiddles.resize(kFftSize / 2);
    for (std::size_t k = 0; k < a.twiddles.size(); ++k) {
        const float theta = static_cast<float>(k) * -6.2831855f * (1.0f / 2048.0f);
        a.twiddles[k] = {cos_f(theta), sin_f(theta)};
    }
    a.bit_reversal.resize(kHalfSize);
    for (std::uint32_t i = 0; i < kHalfSize; ++i) {
        std::uint32_t reversed = 0;
        // Bit b of the index moves to bit 9 - b: 1 becomes 512 and 3 becomes 768.
        for (int bit = 0; bit < kHalfBits; ++bit) reversed |= ((i >> bit) & 1u) << (kHalfBits - 1 - bit);
        a.bit_reversal[i] = static_cast<std::uint16_t>(reversed);
    }
    // e^(-2πik/size) for the half-size transform is twiddle k·(2048/size).
    for (std::size_t size = 8; size <= kHalfSize; size *= 2)
        for (std::size_t k = 0; k < size / 2; ++k) {
            // For size 8 the stride is 256, so k = 1 takes twiddle 256, which is e^(-2πi/8). The
            // push order must match the order in which fft_magnitudes walks these lists.
            a.pass_twiddles_re.push_back(a.twiddles[k * (kFftSize / size)].real());
            a.pass_twiddles_im.push_back(a.twiddles[k * (kFftSize / size)].imag());
        }
    // Dividing by 2047 brings the window down to zero at both the first and the last sample.
    a.window.resize(kFftSize);
    for (std::size_t n = 0; n < kFftSize; ++n)
        a.window[n] = 0.5f * (1.0f - cos_f(6.2831855f * static_cast<float>(n) / 2047.0f));

    const float rate = static_cast<float>(sample_rate);
    const float nyquist = rate * 0.5f;
    // At very low rates half of Nyquist replaces 20 Hz, which keeps low under high and the band
    // ratio above 1.
    const float low = std::min(nyquist * 0.5f, 20.0f);
    const float high = std::min(nyquist, 20000.0f);
    // At 48000 Hz this is 1000^(1/128), about 1.055: each band's upper edge lies some 5.5 % above
    // its lower one.
    const float step = pow_f(high / low, 1.0f / 128.0f);
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const float lo = std::max(low * pow_f(step, static_cast<float>(i)), 0.0f);
        const float hi = low * pow_f(step, static_cast<float>(i + 1));
        // The lowest bands are narrower than a bin and may repeat it. At 48000 Hz bands 0 and 1
        // span 0.85 to 0.90 and 0.90 to 0.95, and both become [1, 2).
        a.bands[i] = bin_range(lo * 2048.0f / rate, hi * 2048.0f / rate);
    }
    a.features = {frequency_range(150.0f, 400.0f, rate), frequency_range(1500.0f, 3500.0f, rate),
                  frequency_range(4000.0f, 5000.0f, rate)};

    for (auto& buffer : a.work) buffer.resize(kHalfSize);
    for (auto& list : a.magnitudes) list.resize(kMagnitudeCount);
    for (auto& list : a.smoothed_bands) list.assign(overlay::kSpectrumBands, overlay::kDecibelFloor);
    return a;
}

// Overwrites the shared work buffers and the chosen side's magnitudes. The loops below index
// without bounds checks, so a wrong length ends the process instead of reading past a buffer.
void fft_magnitudes(SpectrumAnalyzer& analyzer, std::span<const float> block, Side side) {
    auto& [work_re, work_im] = analyzer.work;
    if (block.size() != analyzer.fft_size || work_re.size() != kHalfSize || work_im.size() != kHalfSize) {
        std::fputs("FFT input length mismatch\n", stderr);
        std::abort();
    }
    float* const re = work_re.data();
    float* const im = work_im.data();
    const float* const window = analyzer.window.data();
    const std::uint16_t* const reversal = analyzer.bit_reversal.data();
    for (std::size_t n = 0; n < kHalfSize; ++n) {
        // A non-finite sample would poison the smoothed state for the rest of
        // the capture; it counts as silence instead.
        const float even = block[2 * n], odd = block[2 * n + 1];
        // Storing in bit-reversed order lets all later passes work in place and leave the bins in
        // natural order.
        const std::size_t at = reversal[n];
        re[at] = (std::isfinite(even) ? even : 0.0f) * window[2 * n];
        im[at] = (std::isfinite(odd) ? odd : 0.0f) * window[2 * n + 1];
    }
    // The 2- and 4-point passes together: their twiddles are 1 and -i.
    for (std::size_t s = 0; s < kHalfSize; s += 4) {
        const float r0 = re[s] + re[s + 1], i0 = im[s] + im[s + 1];
        const float r1 = re[s] - re[s + 1], i1 = im[s] - im[s + 1];
        const float r2 = re[s + 2] + re[s + 3], i2 = im[s + 2] + im[s + 3];
        const float r3 = re[s + 2] - re[s + 3], i3 = im[s + 2] - im[s + 3];
        re[s] = r0 + r2, im[s] = i0 + i2;
        re[s + 2] = r0 - r2, im[s + 2] = i0 - i2;
        re[s + 1] = r1 + i3, im[s + 1] = i1 - r3;  // + (-i)·(r3 + i·i3)
        re[s + 3] = r1 - i3, im[s + 3] = i1 + r3;
    }
    const float* twiddle_re = analyzer.pass_twiddles_re.data();
    const float* twiddle_im = analyzer.pass_twiddles_im.data();
    // The increments run left to right: the pointers must skip the half twiddles just used before
    // half doubles. Starting at 4 means every inner run is a whole number of four-float steps.
    for (std::size_t half = 4; half < kHalfSize; twiddle_re += half, twiddle_im += half, half *= 2)
        for (std::size_t s = 0; s < kHalfSize; s += 2 * half)
            for (std::size_t k = 0; k < half; k += 4) {
                const Float4 wr = load4(twiddle_re + k), wi = load4(twiddle_im + k);
                // The two inputs of a butterfly lie half apart, at least four floats, so the
                // registers never overlap and can be stored in place.
                float* const ar_at = re + s + k;
                float* const ai_at = im + s + k;
                const Float4 br = load4(ar_at + half), bi = load4(ai_at + half);
                const Float4 tr = wr * br - wi * bi, ti = wr * bi + wi * br;
                const Float4 ar = load4(ar_at), ai = load4(ai_at);
                store4(ar_at, ar + tr);
                store4(ai_at, ai + ti);
                store4(ar_at + half, ar - tr);
                store4(ai_at + half, ai - ti);
            }
    // Z is the transform of even + i·odd. With C = conj(Z[1024 - k]), the
    // even samples' spectrum is (Z[k] + C) / 2 and the odd ones' (Z[k] - C) / 2i;
    // X[k] = even + e^(-2πik/2048)·odd. Twice X is formed, so the halves
    // move into the final scale, 2⁻⁹ / 2.
    auto& magnitudes = analyzer.magnitudes[static_cast<std::size_t>(side)];
    const std::complex<float>* const twiddles = analyzer.twiddles.data();
    for (std::size_t k = 0; k < kMagnitudeCount; ++k) {
        // The mask wraps k = 0 to itself, since 1024 & 1023 is 0; k = 1 pairs with 1023.
        const std::size_t mirror = (kHalfSize - k) & (kHalfSize - 1);
        const float zr = re[k], zi = im[k], cr = re[mirror], ci = -im[mirror];
        const float even_r = zr + cr, even_i = zi + ci;
        const float odd_r = zi - ci, odd_i = cr - zr;  // (Z - C) · -i
        const float wr = twiddles[k].real(), wi = twiddles[k].imag();
        const float xr = even_r + (wr * odd_r - wi * odd_i), xi = even_i + (wr * odd_i + wi * odd_r);
        // A full-scale sine centred on a bin sums to about 512 under the window; doubled and
        // scaled by 2⁻¹⁰ it reads about 1.
        magnitudes[k] = std::sqrt(xr * xr + xi * xi) * 0.0009765625f;
    }
}

BandFeatures band_features(std::span<const float> magnitudes, const FeatureRanges& ranges) {
    return {range_level(magnitudes, ranges.thud), range_level(magnitudes, ranges.texture),
            range_level(magnitudes, ranges.snap)};
}

AudioFrame analyze_block_pair(SpectrumAnalyzer& a, std::span<const float> left, std::span<const float> right) {
    fft_magnitudes(a, left, Side::left);
    fft_magnitudes(a, right, Side::right);

    for (std::size_t b = 0; b < a.bands.size(); ++b) {
        const auto range = a.bands[b];
        for (std::size_t side = 0; side < 2; ++side) {
            float sum = 0.0f;
            for (auto k = range.start; k < range.end; ++k) sum += a.magnitudes[side][k];
            const float mean = sum / static_cast<float>(range.end - range.start);
            // fmax, not std::max: a NaN mean must read as the floor.
            const float level = limit(20.0f * log10_f(std::fmax(mean, 1e-8f)), -80.0f, 0.0f);
            auto& smoothed = a.smoothed_bands[side][b];
            // A band at -80 dB that meets a steady -20 dB moves to -62, then to -49.4.
            smoothed = 0.3f * level + 0.7f * smoothed;
        }
    }

    const auto left_features = band_features(a.magnitudes[0], a.features);
    const auto right_features = band_features(a.magnitudes[1], a.features);
    // The order must match smoothed_features, as the indices below rely on it: 0 to 2 are left, 3
    // to 5 right.
    const std::array<float, 6> fresh{left_features.thud,  left_features.texture,  left_features.snap,
                                     right_features.thud, right_features.texture, right_features.snap};
    auto& s = a.smoothed_features;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.2f * fresh[i] + 0.8f * s[i];

    const float left_mix = 0.2f * s[0] + 0.6f * s[1] + 0.2f * s[2];
    const float right_mix = 0.2f * s[3] + 0.6f * s[4] + 0.2f * s[5];
    // Positive means right: mixes of 0.1 left and 0.3 right give about 0.5. The small term keeps
    // silence at 0 instead of 0 / 0.
    const float raw = limit((right_mix - left_mix) / (left_mix + right_mix + 0.000001f), -1.0f, 1.0f);
    a.direction = limit(0.2f * raw + 0.8f * a.direction, -1.0f, 1.0f);

    float sum = 0.0f;
    for (const float feature : s) sum += feature;
    // Taken before the decay below, so a quiet frame reports its energy undecayed but its features
    // decayed.
    const float energy = limit(sum / 6.0f, 0.0f, 1.0f);
    // In silence all six features shrink by the same factor, so their ratio, and with it the
    // balance, would linger off centre; the extra decay pulls it back.
    if (energy < 0.0005f) {
        a.direction *= 0.95f;
        for (auto& feature : s) feature *= 0.95f;
    }
    ++a.seq;

    AudioFrame frame;
    frame.running = true;
    frame.left = a.smoothed_bands[0];
    frame.right = a.smoothed_bands[1];
    frame.direction = a.direction;
    frame.energy = energy;
    frame.leftThud = s[0];
    frame.rightThud = s[3];
    frame.leftTexture = s[1];
    frame.rightTexture = s[4];
    frame.leftSnap = s[2];
    frame.rightSnap = s[5];
    frame.seq = a.seq;
    return frame;
}

}  // namespace pexlor::desktop::audio
