#pragma once
// The settings window's lifetime: opened on request or brought forward,
// destroyed by the program (minimize to tray) or closed by its user, and the
// process left running in the tray either way; with no tray a close is Quit.
// Everything here runs on the main thread.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/app/app_config.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

class Shell;

struct WindowOptions {
    std::string label;
    std::string title;
    unsigned width = 1180, height = 780;          // logical units
    unsigned min_width = 860, min_height = 560;  // a browser window cannot be held to it
    const WindowIcon* icon = nullptr;             // none: the window goes without one
};

// The application shell's window operations.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual bool exists(std::string_view label) = 0;
    // Show, restore, focus, in this order; each failure is ignored.
    virtual void bring_forward(std::string_view label) = 0;
    virtual std::expected<void, std::string> create(const WindowOptions& options) = 0;
    // Closes the window and releases its page; a failure is ignored.
    virtual void destroy(std::string_view label) = 0;
};

// What the window operations work with.
struct WindowContext {
    WindowSystem& windows;
    const AppContext& app_context;
    std::shared_ptr<Shell> shell;  // null: not registered
    std::shared_ptr<ShellServices> services;
    std::shared_ptr<AppHandle> app;
};

enum class WindowEvent { close_requested, other };

bool main_window_exists(WindowContext& context);
void create_config_window(WindowContext& context);
void release_config_window(WindowContext& context);
// The close request of `label`'s window, which has already gone.
void on_main_window_event(WindowContext& context, std::string_view label, WindowEvent event);

// Quit as the tray's Quit does it: quitting, shutdown, the store written, exit 0.
void quit_application(Shell& shell, AppHandle* app);

}  // namespace pexlor::desktop
