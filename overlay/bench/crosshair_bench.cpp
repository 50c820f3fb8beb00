// One crosshair drawing pass: composition plus the conversion for the window.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench_windows.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "memcpy_anchor.hpp"
#include "naive_dilation.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/loop/render_layers.hpp"
#include "overlay/crosshair/window_pixels.hpp"

namespace pexlor::overlay {
namespace {

CrosshairFrames cross(std::uint32_t size) {
    auto raster = core::create_raster(size, size);
    const double s = size;
    core::draw_shape(*raster, "cross", 0xFF00FF00u, {s * 0.4, std::max(1.0, s / 32), s / 16});
    core::draw_shape(*raster, "circle", 0xFF0000FFu, {s * 0.45, std::max(1.0, s / 64), 0});
    return {{{raster->pixels, 0}}, size, size};
}

CrosshairAppearance appearance(double scale, double thickness, bool outline_and_gap) {
    CrosshairAppearance look;
    look.visible = true;
    look.scale = scale;
    look.thickness = thickness;
    if (outline_and_gap) {
        look.outlineColor = 0xFF000000u;
        look.gap = 4.0;
    }
    return look;
}

void compose_and_convert(benchmark::State& state, std::uint32_t size, double scale, double thickness,
                         bool convert = true, bool outline_and_gap = false) {
    const auto frames = cross(size);
    const CrosshairAppearance look = appearance(scale, thickness, outline_and_gap);
    const RingSettings ring;
    std::size_t bytes = 0;
    // As the renderer runs: the picture's buffer handed back each pass, the
    // window's pixel memory (here a kept buffer) written in place.
    std::vector<std::uint8_t> storage, window_memory;
    const auto pass = [&] {
        auto composed = compose_crosshair({frames, 0, look, ring, {2560, 1440}}, std::move(storage));
        auto& picture = std::get<CrosshairPicture>(composed);
        bytes = picture.rgba.size();
        if (convert) {
            window_memory.resize(bytes);
            write_premultiplied(picture, {0, 0, picture.width, picture.height}, window_memory);
            benchmark::DoNotOptimize(window_memory.data());
        }
        benchmark::DoNotOptimize(picture.rgba.data());
        storage = std::move(picture.rgba);
    };
    pass();  // the steady state: buffers already touched, as from the second pass on
    for (auto _ : state) pass();
    state.counters["window_px"] = static_cast<double>(bytes / 4);
}

void BM_Crosshair64Scale100(benchmark::State& state) { compose_and_convert(state, 64, 1.0, 0.0); }
void BM_Crosshair64Scale100Thickness4(benchmark::State& state) { compose_and_convert(state, 64, 1.0, 4.0); }
void BM_Crosshair512Scale400Thickness4(benchmark::State& state) { compose_and_convert(state, 512, 4.0, 4.0); }
void BM_Compose512Scale400Thickness4(benchmark::State& state) { compose_and_convert(state, 512, 4.0, 4.0, false); }
void BM_Crosshair64Scale400Thickness4OutlineGap(benchmark::State& state) {
    compose_and_convert(state, 64, 4.0, 4.0, true, true);
}
void BM_Crosshair512Scale400Thickness4OutlineGap(benchmark::State& state) {
    compose_and_convert(state, 512, 4.0, 4.0, true, true);
}

// The renderer's whole pass over the crosshair window, repeated with
// nothing changed: what every frame of an animation or a moving ring costs.
void renderer_pass(benchmark::State& state, std::uint32_t size) {
    OverlayState overlay;
    overlay.frames = cross(size);
    overlay.appearance = appearance(4.0, 4.0, true);
    KeptMemoryWindow crosshair, alert, audio;
    LayerRenderer renderer;
    renderer.render_layers({crosshair, alert, audio}, overlay, {2560, 1440});
    for (auto _ : state) renderer.render_layers({crosshair, alert, audio}, overlay, {2560, 1440});
}
// The renderer's pass after a change of look (another outline colour every
// pass, as while a slider is dragged): composed anew, then presented.
void BM_CrosshairPassNewLook512Scale400Thickness4OutlineGap(benchmark::State& state) {
    OverlayState overlay;
    overlay.frames = cross(512);
    overlay.appearance = appearance(4.0, 4.0, true);
    KeptMemoryWindow crosshair, alert, audio;
    LayerRenderer renderer;
    std::uint32_t step = 0;
    const auto pass = [&] {
        overlay.appearance.outlineColor = 0xFF000000u | (++step % 64);
        renderer.render_layers({crosshair, alert, audio}, overlay, {2560, 1440});
    };
    pass();
    for (auto _ : state) pass();
}
void BM_CrosshairPass64Scale400Thickness4OutlineGap(benchmark::State& state) { renderer_pass(state, 64); }
void BM_CrosshairPass512Scale400Thickness4OutlineGap(benchmark::State& state) { renderer_pass(state, 512); }

// 200 frames of the cross, each its own picture.
CrosshairFrames animation(std::uint32_t side) {
    CrosshairFrames frames = cross(side);
    for (std::uint32_t i = 1; i < 200; ++i) {
        auto next = frames.frames.front();
        next.pixels[(std::size_t{i} * 4 + 3) % next.pixels.size()] ^= 0x80;
        frames.frames.push_back(std::move(next));
    }
    return frames;
}

// The animation shown one frame a pass, once every frame has been composed:
// each pass presents a kept frame, or composes one past the kept pictures'
// budget.
void animated_steady(benchmark::State& state, std::uint32_t side, double scale) {
    OverlayState overlay;
    overlay.frames = animation(side);
    overlay.appearance = appearance(scale, 0.0, false);
    KeptMemoryWindow crosshair, alert, audio;
    LayerRenderer renderer;
    const auto pass = [&] {
        renderer.render_layers({crosshair, alert, audio}, overlay, {2560, 1440});
        overlay.frame_index = (overlay.frame_index + 1) % 200;
    };
    for (int i = 0; i < 200; ++i) pass();
    for (auto _ : state) pass();
}
void BM_CrosshairPassAnimated200(benchmark::State& state) { animated_steady(state, 128, 2.0); }  // 128² at scale 2

// The first loop of an animation of 200 frames of 256² at scale 1, as an
// imported GIF plays: nothing kept yet, each pass composes its frame. One
// iteration is one pass; after the 200th the renderer starts afresh.
// BM_CrosshairPassAnimated256Steady is the same animation after its first
// loop (at scale 1 every frame is written from the frame itself, and all
// are kept), and BM_CrosshairMemcpyAnchorAnimated256 one memcpy of its window.
void BM_CrosshairPassAnimated256FirstLoop(benchmark::State& state) {
    OverlayState overlay;
    overlay.frames = animation(256);
    overlay.appearance = appearance(1.0, 0.0, false);
    KeptMemoryWindow crosshair, alert, audio;
    auto renderer = std::make_unique<LayerRenderer>();
    for (auto _ : state) {
        renderer->render_layers({crosshair, alert, audio}, overlay, {2560, 1440});
        overlay.frame_index = (overlay.frame_index + 1) % 200;
        if (overlay.frame_index == 0) {
            state.PauseTiming();
            renderer = std::make_unique<LayerRenderer>();
            state.ResumeTiming();
        }
    }
}
void BM_CrosshairPassAnimated256Steady(benchmark::State& state) { animated_steady(state, 256, 1.0); }

// One memcpy of the window those passes fill.
void BM_CrosshairMemcpyAnchor(benchmark::State& state) {
    const auto frames = cross(static_cast<std::uint32_t>(state.range(0)));
    const auto composed = compose_crosshair({frames, 0, appearance(4.0, 4.0, true), RingSettings{}, {2560, 1440}});
    time_memcpy(state, std::get<CrosshairPicture>(composed).rgba.size());
}
// The animated pass's window: 256² at scale 2.
void BM_CrosshairMemcpyAnchorAnimated(benchmark::State& state) {
    const auto frames = cross(128);
    const auto composed = compose_crosshair({frames, 0, appearance(2.0, 0.0, false), RingSettings{}, {2560, 1440}});
    time_memcpy(state, std::get<CrosshairPicture>(composed).rgba.size());
}

void BM_CrosshairMemcpyAnchorAnimated256(benchmark::State& state) {
    const auto frames = cross(256);
    const auto composed = compose_crosshair({frames, 0, appearance(1.0, 0.0, false), RingSettings{}, {2560, 1440}});
    time_memcpy(state, std::get<CrosshairPicture>(composed).rgba.size());
}

// range(0): the picture's side; range(1): the thickness.
void BM_Dilation(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto frames = cross(size);
    const auto& pixels = frames.frames.front().pixels;
    for (auto _ : state) benchmark::DoNotOptimize(dilate(pixels, size, size, static_cast<std::uint32_t>(state.range(1))).data());
}
// The plain search, as the rule reads: the yardstick at a small radius.
void BM_DilationPlain(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto frames = cross(size);
    const auto& pixels = frames.frames.front().pixels;
    for (auto _ : state) benchmark::DoNotOptimize(naive_dilate(pixels, size, size, state.range(1)).data());
}

BENCHMARK(BM_Crosshair64Scale100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crosshair64Scale100Thickness4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crosshair512Scale400Thickness4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose512Scale400Thickness4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosshairMemcpyAnchor)->ArgName("side")->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrosshairMemcpyAnchorAnimated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crosshair64Scale400Thickness4OutlineGap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crosshair512Scale400Thickness4OutlineGap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosshairPass64Scale400Thickness4OutlineGap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrosshairPass512Scale400Thickness4OutlineGap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosshairPassNewLook512Scale400Thickness4OutlineGap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosshairPassAnimated200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrosshairPassAnimated256FirstLoop)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrosshairPassAnimated256Steady)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrosshairMemcpyAnchorAnimated256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dilation)->ArgNames({"side", "thickness"})->Unit(benchmark::kMillisecond)
    ->Args({512, 4})->Args({128, 64})->Args({128, 65})->Args({512, 65})->Args({512, 1000});
BENCHMARK(BM_DilationPlain)->ArgNames({"side", "thickness"})->Unit(benchmark::kMillisecond)->Args({512, 4});

}  // namespace
}  // namespace pexlor::overlay
