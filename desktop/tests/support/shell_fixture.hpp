#pragma once
// A Shell on fakes for the command and bridge tests: the overlay is a pair
// of channels the test reads and feeds, the store a real file in a scratch
// folder, the clock moves only when a pass waits or the test says so.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/tests/store_test_support.hpp"
#include "desktop/shell/bridge_wake.hpp"
#include "desktop/shell/message_names.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/tests/support/fake_apo.hpp"
#include "desktop/tests/support/fake_pointer.hpp"
#include "desktop/tests/support/fake_shell_services.hpp"

namespace pexlor::desktop::testing {

struct FakeApp final : AppHandle {
    struct Emission {
        std::string event;
        nlohmann::json payload;
    };

    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(mutex);
        emitted.push_back({std::string(event), payload});
    }
    void emit_text(std::string_view event, std::string json_text) override {
        emit(event, nlohmann::json::parse(json_text));
    }
    void request_exit(int code) override {
        std::lock_guard lock(mutex);
        exits.push_back(code);
    }
    void spawn_task(std::function<void()> task) override {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    void open_settings_window() override {
        std::lock_guard lock(mutex);
        ++windows_opened;
    }

    std::vector<std::string> event_names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto& e : emitted) names.push_back(e.event);
        return names;
    }
    std::size_t count(std::string_view event) {
        const auto names = event_names();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), event));
    }
    Emission last(std::string_view event) {
        std::lock_guard lock(mutex);
        for (auto it = emitted.rbegin(); it != emitted.rend(); ++it)
            if (it->event == event) return *it;
        return {};
    }

    std::mutex mutex;
    std::vector<Emission> emitted;
    std::vector<int> exits;
    std::vector<std::function<void()>> tasks;
    int windows_opened = 0;
};

struct FakeTray final : TrayPort {
    void set_checks(TrayChecks checks) override { this->checks.push_back(checks); }
    std::optional<TrayAction> try_action() override {
        std::lock_guard lock(mutex);
        if (actions.empty()) return std::nullopt;
        const auto action = actions.front();
        actions.pop_front();
        return action;
    }
    void queue(TrayAction action) {
        std::lock_guard lock(mutex);
        actions.push_back(action);
    }

    std::mutex mutex;
    std::deque<TrayAction> actions;
    std::vector<TrayChecks> checks;
};

// A pass that finds nothing queued has waited until its deadline.
struct FakeClock final : MonotonicClock, WakeWaiter {
    Instant now() override { return time; }
    void wait_for_wake(WakeReceiver& wake, Instant deadline) override {
        ++waits;
        if (!wake.try_recv()) time = std::max(time, deadline);
    }
    Instant time{std::chrono::hours(1000)};
    int waits = 0;
};

struct ShellFixture {
    explicit ShellFixture(core::StoreData data = {}, bool with_tray = true, bool app_set = true,
                          std::shared_ptr<PointerPort> pointer = nullptr,
                          std::optional<audio::CaptureParts> capture = std::nullopt) {
        auto [command_sender, command_receiver] = system::make_channel<overlay::OverlayCommand>();
        auto [event_sender, event_receiver] = system::make_channel<overlay::OverlayEvent>();
        commands = std::move(command_receiver);
        events = std::move(event_sender);
        if (with_tray) tray = std::make_shared<FakeTray>();
        auto [wake_sender, wake_receiver] = system::make_channel<Wake>();
        wake = std::move(wake_sender);
        bridge_wakes = std::move(wake_receiver);
        ShellParts parts{
            overlay::OverlayHandle(std::move(command_sender), std::move(event_receiver), std::nullopt, 0, nullptr),
            tray,
            core::Store{folder.file("pexlor-store.json"), std::move(data), std::nullopt},
            ApoStatus{},
        };
        parts.clock = clock;
        parts.bridge_wake = bridge_notify_callback(wake);
        parts.apo = apo.ports();
        // Without one of the test's, a pointer service whose every apply succeeds.
        if (!pointer) pointer = default_pointer = std::make_shared<FakePointer>();
        parts.pointer = std::move(pointer);
        if (capture) parts.capture = std::move(*capture);
        shell = std::make_shared<Shell>(std::move(parts));
        if (app_set) shell->app.set(app);
    }

    // A task holds the app handle that holds the task.
    ~ShellFixture() { app->tasks.clear(); }
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    // The names of the overlay commands sent since the last call.
    std::vector<std::string> sent() {
        std::vector<std::string> names;
        while (auto command = commands.try_recv()) names.emplace_back(overlay_command_name(*command));
        return names;
    }

    bool store_written() const { return std::filesystem::exists(folder.path() / "pexlor-store.json"); }
    nlohmann::json store_file() const {
        return nlohmann::json::parse(core::testing::read_text(folder.file("pexlor-store.json")));
    }
    core::Settings settings() { return shell->store.lock()->data.settings; }

    core::testing::ScratchFolder folder;
    system::Receiver<overlay::OverlayCommand> commands;
    system::Sender<overlay::OverlayEvent> events;
    // The bridge's wake channel; the shell wakes it when it schedules a save.
    WakeSender wake;
    WakeReceiver bridge_wakes;
    std::shared_ptr<FakeTray> tray;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::shared_ptr<FakeShellServices> services = std::make_shared<FakeShellServices>();
    std::shared_ptr<FakePointer> default_pointer;  // null when the test gave its own
    FakeApo apo;  // an empty registry over real files
    std::shared_ptr<Shell> shell;
};

}  // namespace pexlor::desktop::testing
