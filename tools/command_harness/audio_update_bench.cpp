// A radar slider drag: audio_update with one radar-only key through the
// dispatcher (merge, read-back, normalise, SetAudio, the debounced save
// armed). Side by side: the same request for a key off the quick path
// (store written, capture synced, state:changed published), and the
// crosshair slider's settings_update on its own fast path.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/builtin/builtin_library.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "system/log/logging.hpp"
#include "tools/command_harness/counting_app.hpp"

namespace pexlor {
namespace {

enum class Request { radar_quick, radar_slow, crosshair_live };

void run(benchmark::State& state, Request kind) {
    log::init_logging(log::parse_log_filter("off"), log::ColorStyle::never);
    core::StoreData data;
    if (!core::ensure_default_profiles(data)) {
        state.SkipWithError("the built-ins did not build");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() / "pexlor-audio-update-bench";
    // The overlay's end is drained each round: sends cost their building, not a growing queue.
    auto [commands, received] = system::make_channel<overlay::OverlayCommand>();
    auto [event_sender, event_receiver] = system::make_channel<overlay::OverlayEvent>();
    // No bridge runs here: the builder's wake for a scheduled save goes nowhere.
    auto shell = desktop::ShellBuilder(core::Store{(folder / "pexlor-store.json").string(), std::move(data), std::nullopt})
                     .overlay(overlay::OverlayHandle(std::move(commands), std::move(event_receiver), std::nullopt, 0,
                                                     nullptr))
                     .build();
    shell->store.lock()->data.settings.audio.overlayEnabled = true;
    auto app = std::make_shared<CountingApp>();
    // The program's own services; these requests reach none of them.
    const auto services = std::make_shared<desktop::ProgramServices>();
    shell->app.set(app);
    desktop::notify_state_changed(*shell);
    app->bytes = 0;

    int step = 0;
    for (auto _ : state) {
        const double value = 200.0 + (step++ % 100);
        nlohmann::json arguments;
        std::string name = "audio_update";
        switch (kind) {
            case Request::radar_quick: arguments = {{"partial", {{"overlaySize", value}}}}; break;
            case Request::radar_slow: arguments = {{"partial", {{"overlayCenterDot", step % 2 == 0}}}}; break;
            case Request::crosshair_live:
                name = "settings_update";
                arguments = {{"partial", {{"thickness", value / 100.0}}}};
                break;
        }
        desktop::CommandRequest request{std::move(name), std::move(arguments),
                                        desktop::Responder([](desktop::CommandAnswer answer) { benchmark::DoNotOptimize(answer); }),
                                        app, shell, services};
        benchmark::DoNotOptimize(desktop::invoke_dispatcher(request));
        while (auto sent = received.try_recv()) benchmark::DoNotOptimize(*sent);
    }
    state.counters["published_bytes"] =
        benchmark::Counter(static_cast<double>(app->bytes) / static_cast<double>(state.iterations()));
    shell.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK_CAPTURE(run, audio_update_quick_overlaySize, Request::radar_quick)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, audio_update_slow_overlayCenterDot, Request::radar_slow)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(run, settings_update_live_thickness, Request::crosshair_live)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pexlor
