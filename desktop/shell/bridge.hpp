#pragma once
// The pexlor-bridge thread: applies the overlay's events and the tray's
// menu choices to the Shell, serves the debounced save and the update check,
// publishes what changed, and carries out Quit.
#include <chrono>
#include <memory>

#include "desktop/shell/bridge_wake.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

inline constexpr std::chrono::seconds kUpdateCheckInterval{21600};

struct BridgeContext {
    std::shared_ptr<AppHandle> app_handle;
    WakeReceiver wake_rx;
    // Monotonic; the setup step sets it 6 hours after setup.
    Instant next_update_check;
    std::shared_ptr<Shell> shell;
    // The update check and the bind sounds; never null.
    std::shared_ptr<ShellServices> services;
    // Null: the wait on steady_clock.
    std::shared_ptr<WakeWaiter> waiter;
};

enum class BridgePassEnd { go_on, quit };

// One pass: wait, debounced save, update check, events, tray actions,
// publication, then the quit path when the tray asked for it.
BridgePassEnd run_bridge_pass(BridgeContext& context);

// The thread's body: passes until the quit path has asked the application to exit.
void bridge_thread_main(BridgeContext context);

// A zoom step on the grid of tenths, halves away from zero, kept within the
// zoom slider's bounds.
double stepped_zoom(double zoom, double step);

}  // namespace pexlor::desktop
