#pragma once
// A Shell on fakes for every desktop suite: the overlay is a real handle over
// channels the test reads and feeds, the store a real file in a scratch
// folder, the clock moves only when a pass waits or the test says so. Every
// fake keeps what it saw and also writes it into one journal, so the order of
// overlay commands, tray calls, sounds and emissions can be checked as one.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/common/base64.hpp"
#include "core/store/platform_files.hpp"
#include "core/tests/store_test_support.hpp"
#include "desktop/shell/bridge_wake.hpp"
#include "desktop/shell/message_names.hpp"
#include "desktop/shell/shell_builder.hpp"
#include "desktop/tests/support/fake_apo.hpp"
#include "desktop/tests/support/fake_pointer.hpp"
#include "desktop/tests/support/fake_shell_services.hpp"
#include "overlay/tests/fake_window_facts.hpp"
#include "system/common/channel.hpp"

namespace pexlor::desktop::testing {

struct Emission {
    std::string event;
    nlohmann::json payload;
};

// Everything the fakes saw, in order. Overlay commands are read off their
// channel whenever anything else is recorded, so they interleave truly.
class Journal {
public:
    explicit Journal(system::Receiver<overlay::OverlayCommand> commands) : commands_(std::move(commands)) {}

    void record(std::string entry) {
        std::lock_guard lock(mutex_);
        drain_locked();
        entries_.push_back(std::move(entry));
    }
    void record_emission(Emission emission) {
        std::lock_guard lock(mutex_);
        drain_locked();
        entries_.push_back("emit " + emission.event);
        emissions_.push_back(std::move(emission));
    }
    // Every entry so far, and forgets them.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        drain_locked();
        return std::exchange(entries_, {});
    }
    // The overlay commands so far; forgets them and every entry.
    std::vector<overlay::OverlayCommand> take_commands() {
        std::lock_guard lock(mutex_);
        drain_locked();
        entries_.clear();
        return std::exchange(commands_seen_, {});
    }
    std::vector<Emission> emissions() {
        std::lock_guard lock(mutex_);
        return emissions_;
    }

private:
    void drain_locked() {
        while (auto command = commands_.try_recv()) {
            entries_.emplace_back(overlay_command_name(*command));
            commands_seen_.push_back(std::move(*command));
        }
    }

    std::mutex mutex_;
    system::Receiver<overlay::OverlayCommand> commands_;
    std::vector<std::string> entries_;
    std::vector<overlay::OverlayCommand> commands_seen_;
    std::vector<Emission> emissions_;
};

// Tasks are dropped once recorded unless `keep_tasks`: a kept task may hold
// the handle that holds it, so whoever keeps them clears them.
class FakeApp final : public AppHandle {
public:
    explicit FakeApp(std::shared_ptr<Journal> journal, bool listening = true)
        : listening(listening), journal_(std::move(journal)) {}

    bool has_listeners() const override { return listening; }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        {
            std::lock_guard lock(mutex);
            emitted.push_back({std::string(event), payload});
        }
        journal_->record_emission({std::string(event), payload});
    }
    void emit_text(std::string_view event, std::string json_text) override {
        emit(event, nlohmann::json::parse(json_text));
    }
    void request_exit(int code) override {
        {
            std::lock_guard lock(mutex);
            exits.push_back(code);
        }
        journal_->record("exit " + std::to_string(code));
    }
    void spawn_task(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex);
            if (keep_tasks) tasks.push_back(std::move(task));
        }
        journal_->record("task");
    }
    void open_settings_window() override {
        {
            std::lock_guard lock(mutex);
            ++windows_opened;
        }
        journal_->record("open settings");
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

    bool listening;
    bool keep_tasks = false;
    std::mutex mutex;
    std::vector<Emission> emitted;
    std::vector<int> exits;
    std::vector<std::function<void()>> tasks;
    int windows_opened = 0;

private:
    std::shared_ptr<Journal> journal_;
};

// Check marks as the journal writes them: "<crosshair><magnifier><radar>", each 0 or 1.
inline std::string checks_text(TrayChecks checks) {
    return std::to_string(checks.crosshair) + std::to_string(checks.magnifier) + std::to_string(checks.audioRadar);
}

// Check marks recorded as "tray " and their text; actions come from the test's queue.
class FakeTray final : public TrayPort {
public:
    explicit FakeTray(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    void set_checks(TrayChecks checks) override {
        {
            std::lock_guard lock(mutex);
            this->checks.push_back(checks);
        }
        journal_->record("tray " + checks_text(checks));
    }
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
    std::optional<TrayChecks> last() {
        std::lock_guard lock(mutex);
        if (checks.empty()) return std::nullopt;
        return checks.back();
    }

    std::mutex mutex;
    std::deque<TrayAction> actions;
    std::vector<TrayChecks> checks;

private:
    std::shared_ptr<Journal> journal_;
};

class FakeSounds final : public SwitchSoundPort {
public:
    explicit FakeSounds(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void spawn_switch_sound(SwitchClip clip) override {
        journal_->record(clip == SwitchClip::on ? "sound on" : "sound off");
    }

private:
    std::shared_ptr<Journal> journal_;
};

// A pass that finds nothing queued has waited until its deadline.
struct FakeClock final : MonotonicClock, WakeWaiter {
    Instant now() override { return time; }
    void wait_for_wake(WakeReceiver& wake, Instant deadline) override {
        ++waits;
        if (!wake.try_recv()) time = std::max(time, deadline);
    }
    void advance(std::chrono::milliseconds step) { time += step; }

    Instant time{std::chrono::hours(1000)};
    int waits = 0;
};

struct ShellOptions {
    core::StoreData data;
    bool with_tray = true;
    // Whether the Shell holds the fixture's app handle from the start, as
    // after the setup step; set_app() gives it later.
    bool app_set = true;
    std::string store_path;  // empty: a file in the fixture's scratch folder
    // None: the fixture's own FakePointer (`pointer`).
    std::shared_ptr<PointerPort> pointer;
    audio::CaptureParts capture = audio::system_capture_parts();
    // None: the fixture's own empty registry over real files (`apo`).
    std::optional<audio::ApoPorts> apo;
    // Called after every overlay send, as the overlay thread's wake-up is.
    overlay::OverlayWaker waker = nullptr;
};

class ShellFixture {
public:
    explicit ShellFixture(ShellOptions options = {}) {
        auto [command_sender, command_receiver] = system::make_channel<overlay::OverlayCommand>();
        auto [event_sender, event_receiver] = system::make_channel<overlay::OverlayEvent>();
        events = std::move(event_sender);
        journal = std::make_shared<Journal>(std::move(command_receiver));
        app = std::make_shared<FakeApp>(journal);
        app->keep_tasks = true;
        if (options.with_tray) tray = std::make_shared<FakeTray>(journal);
        sounds = std::make_shared<FakeSounds>(journal);
        auto [wake_sender, wake_receiver] = system::make_channel<Wake>();
        wake = std::move(wake_sender);
        bridge_wakes = std::move(wake_receiver);
        store_path = options.store_path.empty() ? folder.file("pexlor-store.json") : options.store_path;
        if (options.pointer) pointer = nullptr;
        shell = ShellBuilder(core::Store{store_path, std::move(options.data), std::nullopt})
                    .overlay(overlay::OverlayHandle(std::move(command_sender), std::move(event_receiver),
                                                    std::nullopt, options.waker ? 1 : 0, options.waker))
                    .bridge_wake(wake)
                    .tray(tray)
                    .apo(options.apo ? std::move(*options.apo) : apo.ports())
                    .pointer(options.pointer ? std::move(options.pointer) : pointer)
                    .sounds(sounds)
                    .clock(clock)
                    .capture(std::move(options.capture))
                    .windows(windows)
                    .build();
        if (options.app_set) shell->app.set(app);
    }

    // The fixture's app keeps its tasks, which may hold it.
    ~ShellFixture() { app->tasks.clear(); }
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    void set_app(bool listening = true) {
        app->listening = listening;
        shell->app.set(app);
    }

    // The names of the overlay commands sent since the last call; the
    // journal's other entries are dropped.
    std::vector<std::string> sent() {
        std::vector<std::string> names;
        for (const auto& command : journal->take_commands()) names.emplace_back(overlay_command_name(command));
        return names;
    }

    bool store_written() const { return std::filesystem::exists(core::platform::native_path(store_path)); }
    nlohmann::json store_file() const { return nlohmann::json::parse(core::testing::read_text(store_path)); }
    core::Settings settings() { return shell->store.lock()->data.settings; }

    core::testing::ScratchFolder folder;
    std::string store_path;
    std::shared_ptr<Journal> journal;
    system::Sender<overlay::OverlayEvent> events;
    // The bridge's wake channel; the shell wakes it when it schedules a save.
    WakeSender wake;
    WakeReceiver bridge_wakes;
    std::shared_ptr<FakeApp> app;
    std::shared_ptr<FakeTray> tray;  // null without one
    std::shared_ptr<FakeSounds> sounds;
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>();  // null when the test gave its own
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<overlay::testing::FakeWindowFacts> windows = std::make_shared<overlay::testing::FakeWindowFacts>();
    std::shared_ptr<FakeShellServices> services = std::make_shared<FakeShellServices>();
    FakeApo apo;  // an empty registry over real files
    std::shared_ptr<Shell> shell;
};

// A profile whose pixels decode: width x height of one colour.
inline core::Profile solid_profile(std::string id, std::string name, std::uint32_t width = 2,
                                   std::uint32_t height = 2, std::uint8_t shade = 0x80) {
    core::Profile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.width = width;
    profile.height = height;
    profile.pixels = core::base64_encode(std::vector<std::uint8_t>(std::size_t{width} * height * 4, shade));
    profile.createdAt = 1;
    profile.updatedAt = 1;
    return profile;
}

// A snapshot's value dumped as if made with the number `text` carries: a
// snapshot's text and value, made one after the other, differ in nothing else.
inline std::string dump_numbered_as(nlohmann::json snapshot, std::string_view text) {
    snapshot["snapshotNumber"] = nlohmann::json::parse(text)["snapshotNumber"];
    return snapshot.dump();
}

}  // namespace pexlor::desktop::testing
