// A slider drag: settings_update with one live key, through the dispatcher,
// including the publication of state:changed it ends with. Side by side: the
// 24 built-ins alone, and the same library with a 200-frame 256x256 profile.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "core/common/base64.hpp"
#include "core/builtin/builtin_library.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "system/log/logging.hpp"
#include "tools/command_harness/counting_app.hpp"

namespace pexlor {
namespace {

core::Profile animated_profile(std::uint32_t side, std::size_t frames) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(std::size_t{side} * side * 4);
    core::Profile profile;
    profile.id = "big";
    profile.name = "Big";
    profile.width = side;
    profile.height = side;
    core::Animation animation;
    for (std::size_t i = 0; i < frames; ++i) {
        for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
        animation.frames.push_back({core::base64_encode(pixels), 40});
    }
    profile.pixels = animation.frames.front().pixels;
    profile.animation = std::move(animation);
    return profile;
}

// `publish_only`: the publication alone, to tell its share of a request.
void run(benchmark::State& state, bool large_library, bool publish_only, bool whole = false) {
    log::init_logging(log::parse_log_filter("off"), log::ColorStyle::never);
    core::StoreData data;
    if (!core::ensure_default_profiles(data)) {
        state.SkipWithError("the built-ins did not build");
        return;
    }
    if (large_library) data.profiles.push_back(animated_profile(256, 200));
    const auto folder = std::filesystem::temp_directory_path() / "pexlor-command-bench";
    // The builder's overlay is one nobody reads, so sends cost their building,
    // not a growing queue; no bridge runs here, so its wake goes nowhere.
    auto shell =
        desktop::ShellBuilder(core::Store{(folder / "pexlor-store.json").string(), std::move(data), std::nullopt})
            .build();
    auto app = std::make_shared<CountingApp>();
    // The program's own services; these requests reach none of them.
    const auto services = std::make_shared<desktop::ProgramServices>();
    app->whole = whole;
    shell->app.set(app);
    desktop::notify_state_changed(*shell);  // the first publication encodes every profile
    app->bytes = 0;

    int step = 0;
    const auto slider_request = [&] {
        desktop::CommandRequest request{"settings_update",
                                        {{"partial", {{"thickness", static_cast<double>(step++ % 8)}}}},
                                        desktop::Responder([](desktop::CommandAnswer answer) {
                                            benchmark::DoNotOptimize(answer);
                                        }),
                                        app, shell, services};
        benchmark::DoNotOptimize(desktop::invoke_dispatcher(request));
    };
    for (auto _ : state) {
        if (publish_only)
            desktop::notify_state_changed(*shell);
        else
            slider_request();
    }
    state.counters["published_bytes"] =
        benchmark::Counter(static_cast<double>(app->bytes) / static_cast<double>(state.iterations()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void slider_drag(benchmark::State& state, bool large_library) { run(state, large_library, false); }
void publication(benchmark::State& state, bool large_library) { run(state, large_library, true); }
// Each snapshot sent whole, every profile in full: the page's share before deltas.
void slider_drag_whole(benchmark::State& state, bool large_library) { run(state, large_library, false, true); }

BENCHMARK_CAPTURE(slider_drag, builtins_24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(slider_drag, builtins_24_plus_200x256x256, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(slider_drag_whole, builtins_24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(slider_drag_whole, builtins_24_plus_200x256x256, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publication, builtins_24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(publication, builtins_24_plus_200x256x256, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor
