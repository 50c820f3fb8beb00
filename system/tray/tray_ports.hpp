#pragma once
// What the tray thread needs of the operating system, in its own words. The
// Win32 backend (system/tray/win32/tray_platform.cpp) serves it in the program;
// tests give a fake.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/tray/tray_icon.hpp"
#include "system/tray/tray_menu.hpp"

namespace pexlor::system {

// An icon the platform made; opaque to the tray loop.
using TrayIconId = std::uint64_t;

struct TrayPumped {
    bool taskbar_created = false;  // the taskbar (re)appeared: icons must be added again
};

class TrayPlatform {
public:
    virtual ~TrayPlatform() = default;
    // The program's module; the error is the system's text.
    virtual std::expected<void, std::string> find_module() = 0;
    // The window class PexlorTrayWindow; the error is the last-error code.
    virtual std::expected<void, std::uint32_t> register_window_class() = 0;
    // The hidden top-level window "Pexlor" of that class; the error is the system's text.
    virtual std::expected<void, std::string> create_window() = 0;
    virtual void destroy_window() = 0;
    virtual std::uint32_t current_thread_id() = 0;

    // An icon with this colour picture and an empty mask; none when a step fails.
    virtual std::optional<TrayIconId> create_icon(const TrayIconPixels& pixels) = 0;
    virtual void destroy_icon(TrayIconId icon) = 0;

    // The notification-area icon of the window. Adding shows `icon` (none:
    // no picture) with the tip; false when the shell refuses.
    virtual bool add_icon(std::optional<TrayIconId> icon, std::string_view tip) = 0;
    virtual bool modify_icon(TrayIconId icon) = 0;
    virtual void delete_icon() = 0;

    // Shows the menu at the pointer and waits until it closes: the chosen
    // id, 0 when dismissed or when no menu could be made.
    virtual std::uint32_t show_menu(std::span<const TrayMenuItem> items) = 0;

    // Sleeps until a message arrives, then dispatches every queued message
    // (the window procedure queues the clicks). WM_QUIT is dropped.
    virtual TrayPumped wait_and_pump() = 0;
};

}  // namespace pexlor::system
