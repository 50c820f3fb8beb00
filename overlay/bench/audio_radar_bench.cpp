// One radar pass at the largest size: a style drawn and converted, beside the
// same pass with the plain every-pixel-of-the-box rings and bars, and one
// memcpy of the window's bytes.
#include <benchmark/benchmark.h>

#include "core/raster/color.hpp"
#include "memcpy_anchor.hpp"
#include "naive_audio_radar.hpp"
#include "overlay/engine/audio_radar.hpp"

namespace pexlor::overlay {
namespace {

void radar_pass(benchmark::State& state, std::uint8_t style, const RadarPieces& pieces, std::uint64_t slices,
                std::uint64_t bars) {
    AudioOverlay audio = default_audio_overlay();
    audio.visible = true;
    audio.style = style;
    audio.size = 1024.0;
    audio.slices = slices;
    audio.sectorBars = bars;
    audio.frame.left.assign(128, -20.0f);
    audio.frame.right.assign(128, -20.0f);
    audio.frame.direction = 0.4f;
    std::vector<std::uint8_t> bgra;
    for (auto _ : state) {
        const auto picture = draw_audio_picture(audio, pieces);
        core::to_premultiplied_bgra_into(picture.pixels, audio.opacity, bgra);
        benchmark::DoNotOptimize(bgra.data());
    }
}

const AudioOverlay kDefaults = default_audio_overlay();

void BM_AudioRadar(benchmark::State& state) {
    radar_pass(state, static_cast<std::uint8_t>(state.range(0)), kFastRadarPieces, kDefaults.slices, kDefaults.sectorBars);
}
void BM_AudioRadarNaive(benchmark::State& state) {
    radar_pass(state, static_cast<std::uint8_t>(state.range(0)), kNaiveRadarPieces, kDefaults.slices, kDefaults.sectorBars);
}
void BM_AudioRadarMostSectors(benchmark::State& state) {
    radar_pass(state, 2, state.range(0) ? kNaiveRadarPieces : kFastRadarPieces, 24, 9);
}

// The 1024 px panel's window: 1032 x 1032 pixels.
void BM_AudioRadarMemcpyAnchor(benchmark::State& state) { time_memcpy(state, std::size_t{1032} * 1032 * 4); }

BENCHMARK(BM_AudioRadarMemcpyAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadar)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadarNaive)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadarMostSectors)->ArgName("naive")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::overlay
