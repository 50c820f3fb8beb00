// The outline of a cursor frame: the nearest-pixel form the program uses
// against the window rule it replaces.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/cursor/cursor_outline.hpp"
#include "core/tests/support/window_outline.hpp"

namespace pexlor::core {
namespace {

// kind 0: an opaque square picture inset by the outline's one-pixel margin;
// kind 1: a thin translucent ring, where most pixels lie near the picture's edge.
std::vector<std::uint8_t> picture_mask(std::uint32_t side, std::int64_t kind) {
    std::vector<std::uint8_t> mask(std::size_t{side} * side, 0);
    const double c = side / 2.0, r = side * 0.3, half = side / 40.0;
    for (std::uint32_t y = 1; y + 1 < side; ++y)
        for (std::uint32_t x = 1; x + 1 < side; ++x) {
            const double d = std::hypot(x - c, y - c);
            if (kind == 0) mask[std::size_t{y} * side + x] = 255;
            else if (std::abs(d - r) <= half) mask[std::size_t{y} * side + x] = 200;
        }
    return mask;
}

void BM_OutlineNearestPixel(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto mask = picture_mask(side, state.range(1));
    OutlinePainter painter(side, std::max(1u, side / 32), 255);
    for (auto _ : state) benchmark::DoNotOptimize(painter.paint(mask).data());
}
BENCHMARK(BM_OutlineNearestPixel)->ArgNames({"px", "ring"})->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_OutlineWindowRule(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto mask = picture_mask(side, state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(testing_support::window_outline(mask, side, std::max(1u, side / 32), 255));
}
BENCHMARK(BM_OutlineWindowRule)->ArgNames({"px", "ring"})->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core
