#pragma once
// The application shell of the program: the main thread's task loop, the
// loopback host that serves the settings window, and the window that a
// browser shows. It builds the context, calls the setup step once the loop
// runs, turns the page's event streams into the window's life, runs every
// command on the main thread and decides the exit through the run events.
#include <expected>
#include <optional>
#include <string>

#include "desktop/app/app_main.hpp"

namespace pexlor::desktop {

// What the shell needs of the system.
class ApplicationPlatform {
public:
    virtual ~ApplicationPlatform() = default;
    virtual std::optional<WindowIcon> load_default_window_icon() = 0;
    // Opens the launch URL in a browser app window.
    virtual std::expected<void, std::string> launch_browser(const std::string& url) = 0;
    // Show, restore and focus the top-level window with this title; failures ignored.
    virtual void bring_window_forward(const std::string& title) = 0;
    // A link the page handed over, in the system's handler.
    virtual void open_external(const std::string& url) = 0;
    // The settings host's port of the last run, kept in the program's data
    // folder so that the page keeps its origin (and the browser its
    // permissions) across starts; none when there is none.
    virtual std::optional<unsigned> last_host_port() = 0;
    virtual void keep_host_port(unsigned port) = 0;
};

// Steps 14 to 16 of start-up: the exit code once the application has exited.
int run_application(AppRegistration registration, ApplicationPlatform& platform);

}  // namespace pexlor::desktop
