// How much a state publication costs: the snapshot as a JSON value, its text
// encoded afresh by nlohmann::json (what a plain implementation emits), and
// notify_state_changed with the cached profile texts, cold and after a
// settings change; then a slider step, settings_update through the
// dispatcher with its publication framed for one open stream, beside its
// floor, the answer's settings encoded once. For each: time (median), size,
// the longest radar_payload call on another thread meanwhile (the audio
// thread's; it reads the radar look made where the settings change, so it
// should stay at scheduling noise however long the work holds the store
// lock), and the peak memory added. Libraries: the 24 built-ins, with a
// 200-frame 256² animation added, and the 200-crosshair library of
// tools/library_fixture. Linux only (peak memory from /proc).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/bench/resident_memory.hpp"
#include "core/common/base64.hpp"
#include "core/builtin/builtin_library.hpp"
#include "core/store/settings_value.hpp"
#include "core/store/store_file.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/host/state_frames.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "desktop/tests/support/shell_fixture.hpp"

namespace {

using namespace pexlor;
using Clock = std::chrono::steady_clock;

class CountingApp final : public desktop::AppHandle {
public:
    void emit(std::string_view, const nlohmann::json&) override {}
    void emit_text(std::string_view, std::string json_text) override { last_size = json_text.size(); }
    // By pieces, as one open page's stream frames it, when `framed` is set.
    void emit_state(std::string_view event, std::shared_ptr<const desktop::StateParts> parts) override {
        if (!framed) return emit_text(event, desktop::whole_state_text(*parts));
        last_size = stream.frame(event, *parts).size();
    }
    bool framed = false;
    desktop::StreamProfiles stream;
    void request_exit(int) override {}
    void spawn_task(std::function<void()>) override {}
    void open_settings_window() override {}
    std::size_t last_size = 0;
};

core::Profile big_animation() {
    constexpr std::uint32_t side = 256;
    constexpr std::size_t frame_bytes = std::size_t{side} * side * 4;
    core::Profile profile;
    profile.id = "big";
    profile.name = "Big animation";
    profile.width = side;
    profile.height = side;
    std::vector<std::uint8_t> pixels(frame_bytes);
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (auto& byte : pixels) byte = next();
    profile.pixels = core::base64_encode(pixels);
    profile.animation.emplace();
    for (int frame = 0; frame < 200; ++frame) {
        for (std::size_t i = 0; i < pixels.size(); i += 97) pixels[i] = next();
        profile.animation->frames.push_back({core::base64_encode(pixels), 40});
    }
    return profile;
}

struct Figures {
    double median_ms = 0;
    double worst_wait_ms = 0;
    long peak_added_kib = 0;
    std::size_t bytes = 0;
};

// Runs `work` `runs` times while another thread asks for radar payloads.
Figures measure(desktop::Shell& shell, int runs, const std::function<std::size_t()>& work,
                const std::function<void()>& before_each = {}) {
    std::vector<double> times;
    Figures figures;
    std::atomic<bool> stop{false};
    std::atomic<double> worst_wait{0};
    std::thread audio([&] {
        while (!stop.load()) {
            const auto start = Clock::now();
            (void)desktop::radar_payload(shell, overlay::AudioFrame{});
            const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (waited > worst_wait.load()) worst_wait.store(waited);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int run = 0; run < runs; ++run) {
        if (before_each) before_each();
        bench::reset_resident_peak();
        const long rss_before = bench::status_kib("VmRSS:");
        const auto start = Clock::now();
        figures.bytes = work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        figures.peak_added_kib = std::max(figures.peak_added_kib, bench::status_kib("VmHWM:") - rss_before);
    }
    stop.store(true);
    audio.join();
    std::ranges::sort(times);
    figures.median_ms = times[times.size() / 2];
    figures.worst_wait_ms = worst_wait.load();
    return figures;
}

void print_row(const char* library, const char* what, const Figures& f) {
    const std::string bytes = f.bytes == 0 ? "-" : std::to_string(f.bytes);
    std::printf("%-22s %-38s %10.2f %12.2f %12ld %14s\n", library, what, f.median_ms, f.worst_wait_ms,
                f.peak_added_kib / 1024, bytes.c_str());
}

void run_library(const char* label, std::vector<core::Profile> profiles, int runs) {
    core::StoreData data;
    data.profiles = core::ProfileList(std::move(profiles));
    data.settings.audio.overlayEnabled = true;
    desktop::testing::ShellFixture fixture({.data = std::move(data), .app_set = false});
    desktop::Shell& shell = *fixture.shell;
    auto app = std::make_shared<CountingApp>();
    shell.app.set(app);
    desktop::record_switch_baseline(shell);

    print_row(label, "state_snapshot (JSON value)", measure(shell, runs, [&] {
                  (void)desktop::state_snapshot(shell);
                  return std::size_t{0};
              }));
    print_row(label, "state_snapshot().dump() (fresh text)", measure(shell, runs, [&] {
                  return desktop::state_snapshot(shell).dump().size();
              }));
    print_row(label, "notify_state_changed, cold cache", measure(
                  shell, runs,
                  [&] {
                      desktop::notify_state_changed(shell);
                      return app->last_size;
                  },
                  [&] { *shell.profile_texts.lock() = desktop::ProfileTextCache{}; }));
    // The floor of any publication that hands over one text: a copy of it.
    const std::string sample = desktop::state_snapshot_text(shell);
    print_row(label, "floor: copying that text once", measure(shell, runs, [&] {
                  const std::string copy = sample;
                  return copy.size();
              }));
    double thickness = 0;
    print_row(label, "notify_state_changed, settings changed", measure(
                  shell, runs,
                  [&] {
                      desktop::notify_state_changed(shell);
                      return app->last_size;
                  },
                  [&] { shell.store.lock()->data.settings.thickness = ++thickness; }));

    app->framed = true;
    desktop::notify_state_changed(shell);  // the stream now holds every profile
    const auto services = std::make_shared<desktop::ProgramServices>();
    const std::shared_ptr<desktop::Shell> shared(&shell, [](desktop::Shell*) {});
    std::size_t answer_bytes = 0;
    print_row(label, "settings_update, one live key, framed", measure(shell, runs, [&] {
                  desktop::CommandRequest request{
                      "settings_update",
                      {{"partial", {{"thickness", ++thickness}}}},
                      desktop::Responder([&](desktop::CommandAnswer answer) {
                          answer_bytes = answer.value.dump().size();
                      }),
                      app, shared, services};
                  (void)desktop::invoke_dispatcher(request);
                  return app->last_size + answer_bytes;
              }));
    print_row(label, "floor: the answer's settings encoded", measure(shell, runs, [&] {
                  const auto settings = shell.store.lock()->data.settings;
                  return core::settings_to_json_value(settings).dump().size();
              }));
    app->framed = false;
}

}  // namespace

int main() {
    auto builtins = core::default_shape_profiles();
    if (!builtins) {
        std::fprintf(stderr, "built-ins: %s\n", builtins.error().c_str());
        return 1;
    }
    std::printf("%-22s %-38s %10s %12s %12s %14s\n", "library", "publication", "median ms", "worst wait", "peak MiB",
                "bytes");
    std::printf("(worst wait: the longest radar_payload call on another thread; it takes the radar look's lock, "
                "not the store's)\n");
    run_library("24 built-ins", *builtins, 21);
    auto with_big = *builtins;
    with_big.push_back(big_animation());
    run_library("built-ins + 200x256^2", std::move(with_big), 5);
    auto fixture = core::load_store(PEXLOR_LIBRARY_FIXTURE);
    if (fixture.status != core::StoreLoadStatus::loaded) {
        std::fprintf(stderr, "%s: %s\n", PEXLOR_LIBRARY_FIXTURE, fixture.problem.c_str());
        return 1;
    }
    run_library("200 crosshairs 256^2", fixture.store.data.profiles.items(), 5);
    return 0;
}
