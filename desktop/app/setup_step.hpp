#pragma once
// The setup step: the one moment, on the main thread once the application
// runs, where the desktop side gets the application handle. It connects the
// audio frames to the page, puts the icon into the tray, opens the settings
// window, starts the silent update and the bridge thread.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "desktop/app/config_window.hpp"
#include "desktop/shell/bridge.hpp"

namespace pexlor::desktop {

// What start-up captures for the step.
struct SetupInputs {
    WakeReceiver wake_rx;
    bool start_minimized = false;
    std::shared_ptr<TrayService> tray;  // null: no tray
    // Starts the detached pexlor-bridge thread; the error when it cannot.
    std::function<std::expected<void, std::string>(BridgeContext)> spawn_bridge;
};

// Starts bridge_thread_main on a detached thread named pexlor-bridge.
std::expected<void, std::string> spawn_bridge_thread(BridgeContext context);

// Always succeeds; failures are logged.
void setup_app(WindowContext& context, SetupInputs inputs);

}  // namespace pexlor::desktop
