// The pass that runs about 60 times a second while the ring animates: the
// crosshair with its ring drawn and converted, beside the same pass without
// the ring's drawing.
#include <benchmark/benchmark.h>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/ring/ring_drawing.hpp"

namespace pexlor::overlay {
namespace {

// The ring's settings reach compose_crosshair even when draw_ring is false, so the baseline
// differs from the other runs only in the drawing step and, against two of them, the shape it is
// given.
void ring_pass(benchmark::State& state, RingShape shape, bool draw_ring) {
    auto raster = core::create_raster(64, 64);
    core::draw_shape(*raster, "cross", 0xFF00FF00u, {24, 2, 4});
    const CrosshairFrames frames{{{raster->pixels, 0}}, 64, 64};
    CrosshairAppearance look;
    look.visible = true;
    RingSettings ring;
    ring.enabled = true;
    ring.shape = shape;
    // Declared outside the loop so that later passes can reuse the storage of the first.
    std::vector<std::uint8_t> bgra;
    for (auto _ : state) {
        auto picture = std::get<CrosshairPicture>(compose_crosshair({frames, 0, look, ring, {2560, 1440}}));
        if (draw_ring) {
            // The canvas takes the pixel buffer by move and hands it back after drawing, so the
            // detour adds no pixel copy to the measured time. The conversion below reads
            // picture.rgba, which is why the buffer has to return.
            core::Raster canvas{std::move(picture.rgba), picture.width, picture.height};
            draw_dynamic_ring(canvas, picture.anchor_x, picture.anchor_y, ring, 60.0);
            picture.rgba = std::move(canvas.pixels);
        }
        core::to_premultiplied_bgra_into(picture.rgba, 1.0, bgra);
        // Nothing reads the converted bytes; this keeps the compiler from dropping the work that
        // made them.
        benchmark::DoNotOptimize(bgra.data());
    }
}

void BM_RingPassCircle(benchmark::State& state) { ring_pass(state, RingShape::ring, true); }
void BM_RingPassCross(benchmark::State& state) { ring_pass(state, RingShape::cross, true); }
void BM_RingPassSquare(benchmark::State& state) { ring_pass(state, RingShape::square, true); }
void BM_RingPassWithoutRing(benchmark::State& state) { ring_pass(state, RingShape::ring, false); }

BENCHMARK(BM_RingPassCircle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingPassCross)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingPassSquare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingPassWithoutRing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor::overlay
