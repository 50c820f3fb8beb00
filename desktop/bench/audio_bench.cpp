// One analysis of a block pair, beside a plain reference that does the same
// sums the obvious way: std::complex arithmetic, twiddles from std::polar in
// every butterfly and the band powers recomputed per band. The two blocks'
// windowing, transform and magnitudes alone, beside the same through FFTW's
// and kissfft's real-input transforms (when the build found them). Then the
// whole capture loop over a minute of audio.
#include <benchmark/benchmark.h>
#if PEXLOR_HAVE_FFTW
#include <fftw3.h>
#endif
#if PEXLOR_HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "desktop/audio/capture_thread.hpp"
#include "desktop/audio/spectrum_analyzer.hpp"
#include "desktop/tests/support/scripted_loopback.hpp"

namespace {
std::atomic<long> allocations{0};
}

// Counted, so the capture loop can show that it allocates per frame, never per sample.
void* operator new(std::size_t size) {
    // Only the count matters and it orders no other memory, so relaxed is enough.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // new above is malloc
// Replaced together with operator new: its memory comes from malloc and must go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace pexlor::desktop::audio {
namespace {

// The same seed gives the same samples, so the benchmarks that use seeds 1 and 2 work on identical
// input.
std::vector<float> noise_block(unsigned seed) {
    std::vector<float> block(kFftSize);
    for (auto& sample : block) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 0 to 16777215, which a float holds exactly. Divided by 2^23 and
        // shifted down by 1, that covers -1 up to just below 1.
        sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return block;
}

// Windows the block, reorders it, runs a radix-2 transform in place and scales the lower half of
// the bins. The block size must be a power of two, and the window's fixed 2047 fits only 2048
// samples.
std::vector<float> naive_magnitudes(std::span<const float> block) {
    const std::size_t n = block.size();
    std::vector<std::complex<float>> work(n);
    // The window is 0 at the first sample and, through the divisor 2047, at the last.
    for (std::size_t i = 0; i < n; ++i)
        work[i] = block[i] * 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 2047.0f));
    // j counts in bit-reversed order: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. The butterflies
    // need their input in that order, and i < j swaps each pair once instead of swapping it back.
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (i < j) std::swap(work[i], work[j]);
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
    }
    // Each pass joins transforms of half the size into one of the full size, so the passes must
    // run from 2 upwards.
    for (std::size_t size = 2; size <= n; size *= 2)
        for (std::size_t s = 0; s < n; s += size)
            for (std::size_t k = 0; k < size / 2; ++k) {
                const auto w = std::polar(1.0f, -2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(size));
                const auto t = w * work[s + k + size / 2];
                // Copied before the next two lines, because the first of them overwrites the value
                // the second still needs.
                const auto a = work[s + k];
                work[s + k] = a + t;
                work[s + k + size / 2] = a - t;
            }
    std::vector<float> magnitudes(n / 2);
    // A full-scale sine centred on a bin peaks near 2048 / 4 = 512 after this window, so dividing
    // by 512 brings it to about 1. The upper half only mirrors the lower for real input.
    for (std::size_t k = 0; k < n / 2; ++k) magnitudes[k] = std::abs(work[k]) / 512.0f;
    return magnitudes;
}

void BM_SpectrumAnalysis(benchmark::State& state) {
    // Built once outside the timed loop, so its set-up is not part of the result.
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
                // 128 equal ratios multiply up to 1000, which spreads the bands from 20 Hz to 20
                // kHz.
                const float step = std::pow(1000.0f, 1.0f / 128.0f);
                // Bin = frequency * 2048 / 48000. Band 0 starts at 20 Hz, or 0.85, rounded to bin
                // 1; the lower limit of 1 keeps the constant component out.
                const auto start = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(20.0f * std::pow(step, static_cast<float>(b)) * 2048.0f / 48000.0f)));
                // At least one bin per band: band 0 ends near 21.1 Hz, which also rounds to 1, so
                // the limit makes it 2. The last band ends at bin 853.
                const auto end = std::max(start + 1, static_cast<std::size_t>(std::lround(20.0f * std::pow(step, static_cast<float>(b + 1)) * 2048.0f / 48000.0f)));
                float sum = 0.0f;
                for (auto k = start; k < end; ++k) sum += magnitudes[k];
                // The floor of 1e-8 keeps silence from reaching log10(0) and bounds the level at
                // -160 dB.
                bands[static_cast<std::size_t>(side * 128 + b)] = 20.0f * std::log10(std::fmax(sum / static_cast<float>(end - start), 1e-8f));
            }
        }
        benchmark::DoNotOptimize(bands.data());
    }
}

void BM_SpectrumTransformsOnly(benchmark::State& state) {
    auto analyzer = spectrum_analyzer_new(48000);
    const auto left = noise_block(1), right = noise_block(2);
    for (auto _ : state) {
        fft_magnitudes(analyzer, left, Side::left);
        fft_magnitudes(analyzer, right, Side::right);
        benchmark::DoNotOptimize(analyzer.magnitudes[0].data());
        benchmark::DoNotOptimize(analyzer.magnitudes[1].data());
        // Makes the compiler treat the magnitudes as read, so the stores of one pass cannot be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
}

// The anchors do what fft_magnitudes does around their transform: window, transform, magnitudes.
struct AnchorBlocks {
    // Taken from the analyser itself, so that the anchors multiply by the same window.
    std::vector<float> window = spectrum_analyzer_new(48000).window;
    std::array<std::vector<float>, 2> blocks{noise_block(1), noise_block(2)};
    std::vector<float> windowed = std::vector<float>(kFftSize);
    std::array<std::vector<float>, 2> magnitudes{std::vector<float>(kMagnitudeCount), std::vector<float>(kMagnitudeCount)};

    void apply_window(std::size_t side) {
        for (std::size_t i = 0; i < kFftSize; ++i) windowed[i] = blocks[side][i] * window[i];
    }
    // Bins is a pair of floats, real part first. The factor is 1 / 512, the scale the plain
    // reference uses.
    template <class Bins>
    void take_magnitudes(std::size_t side, const Bins* bins) {
        for (std::size_t k = 0; k < kMagnitudeCount; ++k)
            magnitudes[side][k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) * 0.001953125f;
    }
};

#if PEXLOR_HAVE_FFTW
void BM_FftwR2cAnchor(benchmark::State& state) {
    AnchorBlocks anchor;
    // A real transform of N samples yields N / 2 + 1 bins. fftwf_malloc aligns them for FFTW's
    // vector code.
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kFftSize / 2 + 1)));
    // Planning with FFTW_MEASURE overwrites both arrays, which does no harm as apply_window
    // refills windowed before each transform. The plan keeps these two pointers, so neither buffer
    // may be reallocated while it is in use.
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), anchor.windowed.data(), out, FFTW_MEASURE);
    for (auto _ : state)
        for (std::size_t side = 0; side < 2; ++side) {
            anchor.apply_window(side);
            fftwf_execute(plan);
            anchor.take_magnitudes(side, out);
            benchmark::DoNotOptimize(anchor.magnitudes[side].data());
        }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
}
#endif

#if PEXLOR_HAVE_KISSFFT
void BM_KissFftrAnchor(benchmark::State& state) {
    AnchorBlocks anchor;
    // The 0 selects the forward transform; with no memory passed in, the library allocates the
    // configuration, which is freed below.
    const kiss_fftr_cfg config = kiss_fftr_alloc(static_cast<int>(kFftSize), 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> out(kFftSize / 2 + 1);
    // kiss_fft_cpx is {r, i}; viewed as two floats like fftwf_complex.
    static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float));
    const auto* bins = reinterpret_cast<const float(*)[2]>(out.data());
    for (auto _ : state)
        for (std::size_t side = 0; side < 2; ++side) {
            anchor.apply_window(side);
            kiss_fftr(config, anchor.windowed.data(), out.data());
            anchor.take_magnitudes(side, bins);
            benchmark::DoNotOptimize(anchor.magnitudes[side].data());
        }
    kiss_fftr_free(config);
}
#endif

// Counts processor time of the calling thread alone, so time spent waiting or preempted does not
// enter.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// 60 s of 48 kHz stereo float in 10 ms packets through the scripted source,
// the real analyser and a counting callback, on a virtual clock.
void BM_CaptureLoop(benchmark::State& state) {
    using namespace std::chrono_literals;
    constexpr std::uint32_t kPacketFrames = 480;
    constexpr int kPackets = 6000;
    // 480 frames at 48 kHz last 10 ms, and 6000 such packets make 60 s.
    constexpr double kAudioSeconds = kPackets * 0.01;
    // 0.0654 radians per frame is close to 500 Hz at 48 kHz; c shifts the second channel by one
    // radian.
    const auto packet = testing::float_packet(kPacketFrames, 2, [](std::uint32_t f, std::uint16_t c) {
        return 0.5f * static_cast<float>(std::sin(0.0654 * f + c));
    });
    // One buffer shared by all the waits, so the script does not hold a minute of samples.
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(packet.bytes);
    const testing::ScriptedAttempt attempt{
        .waits = std::vector<testing::ScriptedWait>(
            kPackets, testing::ScriptedWait{.takes = 10ms, .packets = {{.frames = kPacketFrames, .shared = bytes}}})};

    double cpu = 0.0;
    std::uint64_t frames = 0;
    // Between the first and the last frame of a run: the steady state, set-up excluded.
    long steady_allocations = 0;
    std::uint64_t steady_frames = 0;
    for (auto _ : state) {
        // A run gets a fresh clock, slots and source, and building them is kept out of the
        // measured time.
        state.PauseTiming();
        auto clock = std::make_shared<testing::VirtualClock>();
        CaptureSlots slots{std::make_shared<std::atomic<bool>>(false),
                           std::make_shared<Guarded<overlay::AudioFrame>>(lock_rank::audio_frame),
                           std::make_shared<Guarded<CaptureStatus>>(lock_rank::capture_status),
                           std::make_shared<Guarded<std::optional<FrameCallback>>>(lock_rank::frame_callback)};
        long first = 0, last = 0;
        std::uint64_t run_frames = 0;
        *slots.callback->lock() =
            std::make_shared<const std::function<void(overlay::AudioFrame)>>([&](overlay::AudioFrame) {
                // Read at each frame, so last ends at the final frame's count while first stays at
                // that of the first.
                last = allocations.load();
                if (run_frames++ == 0) first = last;
            });
        testing::ScriptedLoopback source({attempt}, clock, slots.stop);
        state.ResumeTiming();
        const double cpu_before = thread_cpu_seconds();
        // Called directly rather than on a thread of its own, which is why the calling thread's
        // processor time covers the whole loop.
        audio_capture_thread(source, *clock, slots);
        cpu += thread_cpu_seconds() - cpu_before;
        frames += run_frames;
        steady_allocations += last - first;
        // The allocations were counted between frames, and n frames have n - 1 gaps.
        steady_frames += run_frames - 1;
    }
    const double runs = static_cast<double>(state.iterations());
    // Normalised by the audio processed: 1.2 s of processor time over two runs, 120 s of audio,
    // gives 10 ms per audio second and 1 percent of a core.
    state.counters["cpu_ms_per_audio_s"] = cpu * 1000.0 / (runs * kAudioSeconds);
    state.counters["core_pct"] = cpu * 100.0 / (runs * kAudioSeconds);
    state.counters["frames_per_audio_s"] = static_cast<double>(frames) / (runs * kAudioSeconds);
    // Each frame: the analyser's two lists (the slot's copy reuses its own), plus the scripted source's queue.
    state.counters["allocs_per_frame"] = static_cast<double>(steady_allocations) / static_cast<double>(steady_frames);
}

BENCHMARK(BM_SpectrumAnalysis)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumTransformsOnly)->Unit(benchmark::kMicrosecond);
#if PEXLOR_HAVE_FFTW
BENCHMARK(BM_FftwR2cAnchor)->Unit(benchmark::kMicrosecond);
#endif
#if PEXLOR_HAVE_KISSFFT
BENCHMARK(BM_KissFftrAnchor)->Unit(benchmark::kMicrosecond);
#endif
// One iteration is a whole minute of audio, hence milliseconds; the others time one block pair.
BENCHMARK(BM_CaptureLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumAnalysisNaive)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::desktop::audio
