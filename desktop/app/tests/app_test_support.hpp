/*
 * Lets start-up and the window code run without a desktop and shows afterwards what they asked for
 * and when. A test sets the answers on FakeStartup or FakeWindows, runs the code, then reads the
 * journal the fakes were given. Calls that can be told to fail are recorded before the error is
 * returned, so failed attempts show up as well. The overlay is a pair of channels whose far ends
 * FakeStartup keeps, so commands sent to it wait there for the test. calls_only thins the journal
 * to the steps themselves.
 */
#pragma once
// Recording fakes of start-up's ports. Every call is written into the
// Shell fixture's journal, so their order among the Shell's own overlay
// commands and emissions can be checked as one list.
#include <memory>
#include <string>
#include <vector>

#include "desktop/app/app_config.hpp"
#include "desktop/app/config_window.hpp"
#include "desktop/app/startup_services.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "desktop/tests/support/fake_apo.hpp"
#include "desktop/tests/support/fake_shell_services.hpp"

namespace pexlor::desktop::testing {

class FakeGuard final : public InstanceGuard {
public:
    explicit FakeGuard(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    // Recorded on destruction, so the entry's place in the journal tells when the last owner let
    // the instance go.
    ~FakeGuard() override { journal_->record("instance released"); }

private:
    std::shared_ptr<Journal> journal_;
};

class FakeTrayService final : public TrayService {
public:
    explicit FakeTrayService(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    // Gives entries such as "tray 101", which calls_only drops by their first digit; the "tray
    // icon 32x32" of set_icon stays.
    void set_checks(TrayChecks checks) override {
        journal_->record("tray " + checks_text(checks));
    }
    std::optional<TrayAction> try_action() override { return std::nullopt; }
    void set_icon(const WindowIcon& icon) override {
        journal_->record("tray icon " + std::to_string(icon.width) + "x" + std::to_string(icon.height));
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Each call recorded; the answers are the test's to set.
class FakeStartup final : public StartupServices {
public:
    explicit FakeStartup(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}

    void set_dpi_awareness() override { journal->record("dpi awareness"); }
    InstanceStatus acquire_single_instance() override {
        journal->record("single instance");
        // The guard shares the journal, so its release can be recorded even after this object is
        // gone.
        if (instance == InstanceStatus::Kind::acquired) return {instance, std::make_shared<FakeGuard>(journal)};
        return {instance, nullptr};
    }
    bool hand_off_to_running_instance() override {
        journal->record("hand off");
        return hand_off_works;
    }
    void install_crash_hook() override { journal->record("crash hook"); }
    std::expected<bool, std::string> restore_system_cursor() override {
        journal->record("restore cursor");
        if (cursor_restore_error) return std::unexpected(*cursor_restore_error);
        return false;
    }
    void apply_autostart(bool enabled) override { journal->record(std::string("autostart ") + (enabled ? "on" : "off")); }
    std::expected<overlay::OverlayHandle, std::string> spawn_overlay(overlay::OverlayNotify) override {
        journal->record("spawn overlay");
        if (overlay_error) return std::unexpected(*overlay_error);
        // commands and events go into the caller's handle, while commands_rx and events_tx stay
        // here for the test. The notify callback is not used. A second spawn replaces the ends
        // kept from the first.
        auto [commands, commands_rx] = system::make_channel<overlay::OverlayCommand>();
        auto [events_tx, events] = system::make_channel<overlay::OverlayEvent>();
        overlay_commands = std::move(commands_rx);
        overlay_events = std::move(events_tx);
        return overlay::OverlayHandle(std::move(commands), std::move(events), std::nullopt, 0, nullptr);
    }
    std::expected<std::shared_ptr<TrayService>, std::string> spawn_tray(overlay::OverlayNotify,
                                                                        TrayChecks checks) override {
        journal->record("spawn tray " + checks_text(checks));
        if (tray_error) return std::unexpected(*tray_error);
        return std::make_shared<FakeTrayService>(journal);
    }
    audio::ApoPorts apo_ports() override {
        journal->record("apo ports");
        // Lets a test act at this exact point of start-up, before the ports are handed out, for
        // example to delete the store file.
        if (on_apo_ports) on_apo_ports();
        return apo.ports();
    }
    std::shared_ptr<SwitchSoundPort> switch_sounds() override { return silent_switch_sounds(); }
    std::shared_ptr<overlay::WindowFacts> window_facts() override { return windows; }
    std::shared_ptr<PointerPort> pointer_service() override { return pointer; }

    std::shared_ptr<Journal> journal;
    InstanceStatus::Kind instance = InstanceStatus::Kind::acquired;
    bool hand_off_works = true;
    std::optional<std::string> cursor_restore_error, overlay_error, tray_error;
    FakeApo apo;  // not installed until the test installs it
    std::function<void()> on_apo_ports;
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>();
    // Null unless a test sets it before start-up asks for it.
    std::shared_ptr<overlay::WindowFacts> windows;
    system::Receiver<overlay::OverlayCommand> overlay_commands;
    system::Sender<overlay::OverlayEvent> overlay_events;
};

// The system services, each call written into `journal`.
inline std::shared_ptr<FakeShellServices> journaled_services(std::shared_ptr<Journal> journal) {
    auto services = std::make_shared<FakeShellServices>();
    // The callback holds its own reference to the journal, so the services may outlive the
    // caller's.
    services->on_call = [journal](const std::string& call) { journal->record(call); };
    return services;
}

// Models a single window: open follows create and destroy, and exists answers yes only for
// kWindowLabel. A failing create still records the call and keeps the options, but leaves open as
// it was.
class FakeWindows final : public WindowSystem {
public:
    explicit FakeWindows(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}
    bool exists(std::string_view label) override { return open && label == kWindowLabel; }
    void bring_forward(std::string_view label) override { journal->record("bring forward " + std::string(label)); }
    std::expected<void, std::string> create(const WindowOptions& options) override {
        journal->record("create window " + options.label);
        last_options = options;
        if (create_error) return std::unexpected(*create_error);
        open = true;
        return {};
    }
    void destroy(std::string_view label) override {
        journal->record("destroy window " + std::string(label));
        open = false;
    }

    std::shared_ptr<Journal> journal;
    bool open = false;
    std::optional<std::string> create_error;
    std::optional<WindowOptions> last_options;
};

inline AppContext test_context(bool with_icon = true) {
    auto context = generate_app_context([&]() -> std::optional<WindowIcon> {
        if (!with_icon) return std::nullopt;
        // 32 x 32 pixels at 4 bytes each make 4096 bytes; the buffer's size has to agree with
        // width and height.
        return WindowIcon{.rgba = std::vector<std::uint8_t>(32 * 32 * 4, 0xff), .width = 32, .height = 32};
    });
    return context;
}

// The fixture's Shell as the shared reference the window code takes; the fixture owns it.
inline std::shared_ptr<Shell> shared_shell(ShellFixture& fixture) {
    // The deleter does nothing, since the fixture's own pointer destroys the Shell. Copies of this
    // pointer therefore must not be used after the fixture is gone.
    return std::shared_ptr<Shell>(fixture.shell.get(), [](Shell*) {});
}

// Entries of `all` that are not overlay commands or tray check marks.
inline std::vector<std::string> calls_only(const std::vector<std::string>& all) {
    std::vector<std::string> calls;
    for (const auto& entry : all) {
        // Goes by prefix: "SetAppearance" and "tray 000" are dropped, while "spawn tray 000" and
        // "tray icon 32x32" stay because they begin differently. A new call name starting with
        // "Set" would vanish here too.
        if (entry.starts_with("Set") || entry.starts_with("tray 0") || entry.starts_with("tray 1")) continue;
        calls.push_back(entry);
    }
    return calls;
}

}  // namespace pexlor::desktop::testing
