// build_cursor_frames as the pointer settings use it: outline on, triangle
// filter, the picture as large as the cursor (so it is fitted into size - 2).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/cursor/cursor.hpp"
#include "core/cursor/cursor_presets.hpp"

namespace pexlor::core {
namespace {

// kind 0: the pointer preset; kind 1: an opaque picture filling the square.
CursorSource source_for(std::uint32_t side, std::size_t frames, int kind) {
    CursorSource source{{}, side, side};
    RgbaFrame frame;
    if (kind == 0) {
        frame = render_cursor_preset("pointer", side)->frames.at(0);
    } else {
        frame.pixels.resize(std::size_t{side} * side * 4);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 13 % 256);
        for (std::size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
    }
    frame.delay_ms = 40;
    source.frames.assign(frames, frame);
    return source;
}

void BM_BuildCursorFrames(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto frames = static_cast<std::size_t>(state.range(1));
    const CursorSource source = source_for(side, frames, static_cast<int>(state.range(2)));
    CursorBuildOptions options;
    options.size = side;
    options.opacity = 0.9;
    options.outline = true;
    options.outline_color = 0xFF000000;
    options.large_source = true;
    for (auto _ : state) benchmark::DoNotOptimize(build_cursor_frames(source, options));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildCursorFrames)
    ->ArgNames({"px", "frames", "opaque"})
    ->ArgsProduct({{64, 256}, {1, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core
