// One analysis of a block pair, beside a plain reference that does the same
// sums the obvious way: std::complex arithmetic, twiddles from std::polar in
// every butterfly and the band powers recomputed per band.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "desktop/audio/spectrum_analyzer.hpp"

namespace pexlor::desktop::audio {
namespace {

std::vector<float> noise_block(unsigned seed) {
    std::vector<float> block(kFftSize);
    for (auto& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return block;
}

std::vector<float> naive_magnitudes(std::span<const float> block) {
    const std::size_t n = block.size();
    std::vector<std::complex<float>> work(n);
    for (std::size_t i = 0; i < n; ++i)
        work[i] = block[i] * 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 2047.0f));
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (i < j) std::swap(work[i], work[j]);
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
    }
    for (std::size_t size = 2; size <= n; size *= 2)
        for (std::size_t s = 0; s < n; s += size)
            for (std::size_t k = 0; k < size / 2; ++k) {
                const auto w = std::polar(1.0f, -2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(size));
                const auto t = w * work[s + k + size / 2];
                const auto a = work[s + k];
                work[s + k] = a + t;
                work[s + k + size / 2] = a - t;
            }
    std::vector<float> magnitudes(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) magnitudes[k] = std::abs(work[k]) / 512.0f;
    return magnitudes;
}

void BM_SpectrumAnalysis(benchmark::State& state) {
    auto analyzer = spectrum_analyzer_new(48000);
    const auto left = noise_block(1), right = noise_block(2);
    for (auto _ : state) benchmark::DoNotOptimize(analyze_block_pair(analyzer, left, right));
}

void BM_SpectrumAnalysisNaive(benchmark::State& state) {
    const auto left = noise_block(1), right = noise_block(2);
    std::vector<float> bands(256);
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const auto magnitudes = naive_magnitudes(side == 0 ? left : right);
            for (int b = 0; b < 128; ++b) {
                const float step = std::pow(1000.0f, 1.0f / 128.0f);
                const auto start = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(20.0f * std::pow(step, static_cast<float>(b)) * 2048.0f / 48000.0f)));
                const auto end = std::max(start + 1, static_cast<std::size_t>(std::lround(20.0f * std::pow(step, static_cast<float>(b + 1)) * 2048.0f / 48000.0f)));
                float sum = 0.0f;
                for (auto k = start; k < end; ++k) sum += magnitudes[k];
                bands[static_cast<std::size_t>(side * 128 + b)] = 20.0f * std::log10(std::fmax(sum / static_cast<float>(end - start), 1e-8f));
            }
        }
        benchmark::DoNotOptimize(bands.data());
    }
}

BENCHMARK(BM_SpectrumAnalysis)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumAnalysisNaive)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::desktop::audio
