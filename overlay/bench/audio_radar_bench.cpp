// One radar pass at the largest size the store allows: a style drawn, converted and
// presented, beside a fresh whole picture with the plain every-pixel-of-the-box
// rings and bars, and one memcpy of the window's bytes.
//
// The goal: BM_AudioRadar/style:N at most 2x BM_AudioRadarMemcpyAnchor/cold:0
// (the warm memcpy of the same window's bytes, the stricter of the two anchors; the
// out-of-cache one, cold:2, is what a pass meets when the game has run in
// between). A pass keeps what no frame changes, so every pass here gets
// another frame: levels and direction change each time, as they do live;
// BM_AudioRadarNewLook times the passes that must make the kept parts anew.
#include <benchmark/benchmark.h>

#include "bench_windows.hpp"
#include "core/raster/color.hpp"
#include "changing_frames.hpp"
#include "core/store/setting_bounds.hpp"
#include "memcpy_anchor.hpp"
#include "naive_audio_radar.hpp"
#include "overlay/radar/audio_radar.hpp"
#include "overlay/radar/radar_geometry.hpp"
#include "overlay/tests/shown_radar.hpp"

namespace pexlor::overlay {
namespace {

AudioOverlay loud_panel(std::uint8_t style, std::uint64_t slices, std::uint64_t bars) {
    AudioOverlay audio = shown_radar();
    audio.style = style;
    audio.size = core::setting_bounds_of("audio.overlaySize").max();
    audio.slices = slices;
    audio.sectorBars = bars;
    audio.frame.left.assign(128, -20.0f);
    audio.frame.right.assign(128, -20.0f);
    audio.frame.direction = 0.4f;
    return audio;
}

// The pass as the renderer runs it, its buffers kept from one pass to the next.
void radar_pass(benchmark::State& state, std::uint8_t style, std::uint64_t slices, std::uint64_t bars) {
    AudioOverlay audio = loud_panel(style, slices, bars);
    const auto frames = changing_frames();
    NullWindow window;
    RadarBuffers buffers;
    render_audio_radar(window, audio, {2560, 1440}, buffers);
    std::size_t next = 0;
    for (auto _ : state) {
        audio.frame = frames[next];
        next = (next + 1) % frames.size();
        render_audio_radar(window, audio, {2560, 1440}, buffers);
    }
}

// A fresh picture each pass, converted whole.
void whole_picture_pass(benchmark::State& state, std::uint8_t style, const RadarPieces& pieces, std::uint64_t slices,
                        std::uint64_t bars) {
    const AudioOverlay audio = loud_panel(style, slices, bars);
    std::vector<std::uint8_t> bgra;
    for (auto _ : state) {
        const auto picture = draw_audio_picture(audio, pieces);
        core::to_premultiplied_bgra_into(picture.pixels, audio.opacity, bgra);
        benchmark::DoNotOptimize(bgra.data());
    }
}

const AudioOverlay kShown = shown_radar();

void BM_AudioRadar(benchmark::State& state) {
    radar_pass(state, static_cast<std::uint8_t>(state.range(0)), kShown.slices, kShown.sectorBars);
}
void BM_AudioRadarNaive(benchmark::State& state) {
    whole_picture_pass(state, static_cast<std::uint8_t>(state.range(0)), kNaiveRadarPieces, kShown.slices,
                       kShown.sectorBars);
}
void BM_AudioRadarMostSectors(benchmark::State& state) {
    if (state.range(0))
        whole_picture_pass(state, 2, kNaiveRadarPieces, 24, 9);
    else
        radar_pass(state, 2, 24, 9);
}

// What a change of look costs: every pass another colour, so the kept parts
// are made anew each time (a slider dragged on the Radar page).
void BM_AudioRadarNewLook(benchmark::State& state) {
    AudioOverlay audio = loud_panel(static_cast<std::uint8_t>(state.range(0)), kShown.slices, kShown.sectorBars);
    NullWindow window;
    RadarBuffers buffers;
    std::uint32_t step = 0;
    for (auto _ : state) {
        audio.colour = 0xFF000000u | (0x10101u * (++step % 200));
        render_audio_radar(window, audio, {2560, 1440}, buffers);
    }
}

// The largest panel's window.
// range(0): 0 warm, 1 into fresh pages, 2 out of the cache.
void BM_AudioRadarMemcpyAnchor(benchmark::State& state) {
    const std::size_t side = radar::picture_side(loud_panel(0, kShown.slices, kShown.sectorBars));
    const std::size_t bytes = side * side * 4;
    if (state.range(0) == 0) time_memcpy(state, bytes);
    if (state.range(0) == 1) time_memcpy_fresh_destination(state, bytes);
    if (state.range(0) == 2) time_memcpy_out_of_cache(state, bytes);
}

BENCHMARK(BM_AudioRadarMemcpyAnchor)->ArgName("cold")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadar)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadarNewLook)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadarNaive)->ArgName("style")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioRadarMostSectors)->ArgName("naive")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::overlay
