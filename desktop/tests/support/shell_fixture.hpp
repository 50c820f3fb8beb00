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
#include "desktop/shell/shell_services.hpp"
#include "desktop/tests/support/fake_apo.hpp"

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

// Answers dialogs from a script (none left: cancelled) and keeps each one shown.
struct ScriptedDialogs final : FileDialogs {
    struct Shown {
        std::string kind, title, file_name;
        std::vector<FileFilter> filters;
    };

    std::optional<std::filesystem::path> open_file(const OpenFileDialog& dialog) override {
        shown.push_back({"open", dialog.title, {}, dialog.filters});
        return next();
    }
    std::optional<std::filesystem::path> save_file(const SaveFileDialog& dialog) override {
        shown.push_back({"save", dialog.title, dialog.file_name, dialog.filters});
        return next();
    }
    std::optional<std::filesystem::path> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<Shown> shown;
};

// Records each later service's call in order, with what it was given.
struct RecordingServices final : ShellServices {
    FileDialogs& file_dialogs() override { return dialogs; }
    ScriptedDialogs dialogs;

    void check_for_update(std::shared_ptr<AppHandle>) override { calls.push_back("check_for_update"); }
    void check_and_install_update(std::shared_ptr<AppHandle>, bool interactive) override {
        calls.push_back(interactive ? "check_and_install_update(interactive)" : "check_and_install_update(silent)");
    }
    std::expected<void, std::string> open_url(const std::string& url) override {
        calls.push_back("open_url(" + url + ")");
        if (opener_error) return std::unexpected(*opener_error);
        return {};
    }
    std::expected<void, std::string> set_autostart(bool enabled) override {
        calls.push_back(enabled ? "set_autostart(true)" : "set_autostart(false)");
        if (autostart_error) return std::unexpected(*autostart_error);
        return {};
    }
    void apply_cursor(Shell& shell, bool force) override {
        calls.push_back(force ? "apply_cursor(force)" : "apply_cursor");
        if (real_pointer) return desktop::apply_cursor(shell, force);
        if (cursor_fails) shell.store.lock()->data.settings.cursor.enabled = false;
    }
    std::expected<bool, std::string> restore_cursor(Shell& shell) override {
        calls.push_back("restore_cursor");
        if (real_pointer) return desktop::restore_cursor(shell);
        if (restore_error) return std::unexpected(*restore_error);
        return true;
    }
    void toggle_audio_overlay(Shell&) override { calls.push_back("toggle_audio_overlay"); }
    void shutdown(Shell&) override { calls.push_back("shutdown"); }
    void set_magnifier_active(Shell&, bool active) override {
        calls.push_back(active ? "set_magnifier_active(true)" : "set_magnifier_active(false)");
    }
    void push_magnifier(Shell&) override { calls.push_back("push_magnifier"); }
    void resolve_magnifier_source(Shell&) override { calls.push_back("resolve_magnifier_source"); }
    std::vector<CaptureWindow> list_capture_sources() override {
        calls.push_back("list_capture_sources");
        return windows;
    }
    void play_bind_sound(Shell&, const std::string& id) override { calls.push_back("play_bind_sound(" + id + ")"); }
    // A refresh finds `detected`, caches it and answers it, as the detection would.
    ApoStatus refresh_apo_status(Shell& shell) override {
        calls.push_back("refresh_apo_status");
        *shell.apo_status.lock() = detected;
        return detected;
    }
    void apply_audio_config(Shell&) override { calls.push_back("apply_audio_config"); }
    void set_apo_error(Shell& shell, const std::string& message) override {
        calls.push_back("set_apo_error(" + message + ")");
        ShellServices::set_apo_error(shell, message);
    }

    std::vector<std::string> calls;
    std::optional<std::string> autostart_error;
    std::optional<std::string> restore_error;
    std::optional<std::string> opener_error;
    bool cursor_fails = false;
    // The pointer calls go on to the Shell's own pointer sync (and its pointer port).
    bool real_pointer = false;
    std::vector<CaptureWindow> windows;
    ApoStatus detected;
};

struct ShellFixture {
    explicit ShellFixture(core::StoreData data = {}, bool with_tray = true, bool app_set = true,
                          std::shared_ptr<PointerPort> pointer = nullptr,
                          std::optional<audio::CaptureParts> capture = std::nullopt) {
        auto [command_sender, command_receiver] = overlay::make_channel<overlay::OverlayCommand>();
        auto [event_sender, event_receiver] = overlay::make_channel<overlay::OverlayEvent>();
        commands = std::move(command_receiver);
        events = std::move(event_sender);
        if (with_tray) tray = std::make_shared<FakeTray>();
        auto [wake_sender, wake_receiver] = overlay::make_channel<Wake>();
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
    overlay::Receiver<overlay::OverlayCommand> commands;
    overlay::Sender<overlay::OverlayEvent> events;
    // The bridge's wake channel; the shell wakes it when it schedules a save.
    WakeSender wake;
    WakeReceiver bridge_wakes;
    std::shared_ptr<FakeTray> tray;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    FakeApo apo;  // an empty registry over real files
    std::shared_ptr<Shell> shell;
};

}  // namespace pexlor::desktop::testing
