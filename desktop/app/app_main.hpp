#pragma once
// Start-up in its fixed order, on the main thread: logger, DPI awareness,
// single instance, crash handler, pointer recovery, store, autostart,
// overlay engine, tray, Shell and its start-up work, then the application,
// whose loop runs for the rest of the process's life.
#include <functional>
#include <memory>

#include "core/store/store_ports.hpp"
#include "desktop/app/setup_step.hpp"
#include "desktop/app/startup_services.hpp"

namespace pexlor::desktop {

// What start-up hands to the application shell (steps 13 to 16).
struct AppRegistration {
    std::shared_ptr<Shell> shell;
    std::shared_ptr<ShellServices> services;
    SetupInputs setup;
};

// Builds the context and the application and runs it; gives the exit code
// (101 when the context or the application cannot be built).
using RunApplication = std::function<int(AppRegistration)>;

struct StartupEnvironment {
    StartupServices& startup;
    // Never null.
    std::shared_ptr<ShellServices> services;
    const core::StorePorts& store_ports;
    RunApplication run_application;
};

inline constexpr int kExitBuildFailed = 101;

// The process's exit code.
int app_main(StartupEnvironment& environment);

}  // namespace pexlor::desktop
