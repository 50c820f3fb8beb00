// The outline of a cursor frame: the nearest-pixel form the program uses
// against the window rule it replaces.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/cursor/cursor_outline.hpp"
#include "core/tests/support/window_outline.hpp"

namespace pexlor::core {
namespace {

// An opaque square picture inset by the outline's one-pixel margin.
std::vector<std::uint8_t> opaque_mask(std::uint32_t side) {
    std::vector<std::uint8_t> mask(std::size_t{side} * side, 0);
    for (std::uint32_t y = 1; y + 1 < side; ++y)
        for (std::uint32_t x = 1; x + 1 < side; ++x) mask[std::size_t{y} * side + x] = 255;
    return mask;
}

void BM_OutlineNearestPixel(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto mask = opaque_mask(side);
    for (auto _ : state) benchmark::DoNotOptimize(outline_alphas(mask, side, std::max(1u, side / 32), 255));
}
BENCHMARK(BM_OutlineNearestPixel)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_OutlineWindowRule(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto mask = opaque_mask(side);
    for (auto _ : state)
        benchmark::DoNotOptimize(testing_support::window_outline(mask, side, std::max(1u, side / 32), 255));
}
BENCHMARK(BM_OutlineWindowRule)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core
