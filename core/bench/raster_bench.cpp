// Per-frame drawing costs of the overlay: shapes, thick lines and the
// premultiplied copy handed to a layered window.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"

namespace pexlor::core {
namespace {

constexpr const char* kShapes[] = {"cross", "tcross", "diagonal", "chevron", "ray3",
                                   "dots2", "dot",    "circle",   "square",  "predator"};
// Library-like parameters for 64 x 64; scaled with the raster's side.
constexpr ShapeParams kParams64[] = {{14, 1, 2}, {14, 1, 2}, {14, 1, 2}, {14, 1, 4}, {14, 1, 3},
                                     {8, 2, 0},  {3, 1, 0},  {10, 1, 0}, {9, 1, 0},  {10, 2, 0}};
constexpr RgbaColor kOpaque = 0xFFFFFFFF, kTranslucent = 0x80FFFFFF;

// Arguments: shape index, raster side, 1 for a translucent colour.
void draw_shape_bench(benchmark::State& state) {
    const auto index = static_cast<std::size_t>(state.range(0));
    const auto side = static_cast<std::uint32_t>(state.range(1));
    const RgbaColor colour = state.range(2) ? kTranslucent : kOpaque;
    const double scale = side / 64.0;
    const ShapeParams p = kParams64[index];
    const ShapeParams params{p.size * scale, p.thickness * scale, p.gap * scale};
    Raster raster = create_raster(side, side).value();
    for (auto _ : state) {
        draw_shape(raster, kShapes[index], colour, params);
        benchmark::DoNotOptimize(raster.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kShapes[index]) + (state.range(2) ? " translucent" : " opaque"));
}
BENCHMARK(draw_shape_bench)->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {64, 512}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Argument 0: every byte varied (no transparent pixels); 1: a drawn 512 x 512
// crosshair, mostly transparent like the overlay's rasters.
void premultiply_512_bench(benchmark::State& state) {
    Raster raster = create_raster(512, 512).value();
    if (state.range(0) == 0) {
        for (std::size_t i = 0; i < raster.pixels.size(); ++i) raster.pixels[i] = static_cast<std::uint8_t>(i * 37 | 1);
    } else {
        draw_shape(raster, "circle", kTranslucent, {160, 16, 0});
        draw_shape(raster, "cross", kOpaque, {112, 8, 16});
    }
    for (auto _ : state) {
        auto bgra = to_premultiplied_bgra(raster.pixels, 0.8);
        benchmark::DoNotOptimize(bgra.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(premultiply_512_bench)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Argument: 1 for a translucent colour.
void draw_line_thick12_512_bench(benchmark::State& state) {
    const RgbaColor colour = state.range(0) ? kTranslucent : kOpaque;
    Raster raster = create_raster(512, 512).value();
    for (auto _ : state) {
        draw_line(raster, 0, 0, 511, 511, 12, colour);
        benchmark::DoNotOptimize(raster.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(draw_line_thick12_512_bench)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::core
