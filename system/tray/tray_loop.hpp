#pragma once
// The body of the pexlor-tray thread: owns the window and the icon, applies
// the desktop side's commands, turns clicks into actions and sleeps in a
// message wait.
#include <cstdint>
#include <memory>
#include <optional>

#include "system/common/channel.hpp"
#include "system/common/wake_notify.hpp"
#include "system/tray/tray_messages.hpp"
#include "system/tray/tray_ports.hpp"

namespace pexlor::system {

inline constexpr std::string_view kTrayTip = "Pexlor";

struct TrayThreadEnds {
    Receiver<TrayCommand> commands;
    Sender<TrayAction> actions;
    WakeNotify notify;
    TrayChecks checks;  // until the first SetChecks
};

class TrayLoop {
public:
    // Makes the window and the placeholder icon; none (after logging) when the window cannot be made.
    static std::unique_ptr<TrayLoop> start(TrayPlatform& platform, TrayThreadEnds ends);
    // Adds the icon to the taskbar; a failure is logged, and the icon is added when the taskbar next appears.
    void add_icon();
    // Removes the icon (when it was added) and destroys icon and window.
    ~TrayLoop();

    // One pass; false once Shutdown has been applied.
    bool run_pass();

    TrayChecks checks() const { return checks_; }
    std::optional<TrayIconId> icon() const { return icon_; }
    bool icon_shown() const { return icon_added_; }

private:
    TrayLoop(TrayPlatform& platform, TrayThreadEnds ends, std::optional<TrayIconId> icon);
    void apply(const tray_command::SetChecks& command);
    void apply(const tray_command::SetIcon& command);
    void apply(const tray_command::Shutdown& command);
    void replace_icon(const tray_command::SetIcon& picture);
    void handle_clicks();
    void send_action(TrayAction action);

    TrayPlatform& platform_;
    TrayThreadEnds ends_;
    TrayChecks checks_;
    std::optional<TrayIconId> icon_;
    bool icon_added_ = false;
    bool quit_ = false;
};

// The thread body: starts, reports the thread id (0 when the window could not
// be made) on `started`, adds the icon, runs the passes until Shutdown and cleans up.
void run_tray_thread(TrayPlatform& platform, TrayThreadEnds ends, Sender<std::uint32_t> started);

}  // namespace pexlor::system
