// Share code export and import of a small still, an animated crosshair and
// a large one (4 frames of 512 x 512).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/base64.hpp"
#include "core/share/share_code.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace {

// Builds the profile both benchmarks work on. The last argument of the pattern is 1 for the still
// picture and 2 + i for frame i, so each picture asks for a different one. With frames at 1 the
// animation stays unset; with 4 the profile carries five pictures, the still one and four frames.
Profile profile_of(std::uint32_t side, int frames) {
    Profile profile;
    profile.name = "Bench";
    profile.width = profile.height = side;
    profile.pixels = base64_encode(fixtures::pattern(side, side, 4, 1));
    if (frames > 1) {
        profile.animation = Animation{};
        for (int i = 0; i < frames; ++i)
            profile.animation->frames.push_back({base64_encode(fixtures::pattern(side, side, 4, 2 + i)), 40});
    }
    return profile;
}

void export_code(benchmark::State& state) {
    const Profile profile = profile_of(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto code = export_share_code(profile);
        if (!code) state.SkipWithError(code.error().c_str());
        bytes = code ? code->size() : 0;
        benchmark::DoNotOptimize(code);
    }
    state.counters["code_bytes"] = static_cast<double>(bytes);
}

void import_code(benchmark::State& state) {
    // The code is made once, ahead of the timed loop, so the export adds nothing to the import's
    // time. If it fails, the benchmark ends here, since the loop would have no text to read.
    const auto code = export_share_code(profile_of(static_cast<std::uint32_t>(state.range(0)), static_cast<int>(state.range(1))));
    if (!code) {
        state.SkipWithError(code.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto profile = import_share_code(*code);
        if (!profile) state.SkipWithError(profile.error().c_str());
        benchmark::DoNotOptimize(profile);
    }
    state.counters["code_bytes"] = static_cast<double>(code->size());
}

// Each pair is the side and the frame count, read back as range(0) and range(1): {128, 8} is eight
// frames of 128 x 128.
BENCHMARK(export_code)->Args({32, 1})->Args({128, 8})->Args({512, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(import_code)->Args({32, 1})->Args({128, 8})->Args({512, 4})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::core
