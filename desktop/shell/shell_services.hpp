#pragma once
// The system services that the commands and the bridge thread reach beyond
// the Shell: updates, the web opener, the start-with-Windows entry, the
// desktop's window list, the file dialogs and the bind sounds' output. The
// Shell's own work (pointer, magnifier, radar, Equalizer APO, exit clean-up)
// is called directly.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/shell/binds.hpp"
#include "desktop/shell/file_dialogs.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

class AppHandle;

// A capturable top-level window: its title (trimmed, never empty) and handle.
struct CaptureWindow {
    std::string title;
    overlay::WindowHandle handle = 0;

    friend bool operator==(const CaptureWindow&, const CaptureWindow&) = default;
};

// Update runs (desktop/update/update_runs.hpp); both return at once.
class UpdateRequests {
public:
    virtual ~UpdateRequests() = default;
    // Starts a check-only update task.
    virtual void request_check(std::shared_ptr<AppHandle> app) = 0;
    // Starts a check-download-install task.
    virtual void request_install(std::shared_ptr<AppHandle> app, bool interactive) = 0;
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Opens a web address with the system's handler for it; the opener's error text.
    virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
};

class CaptureSources {
public:
    virtual ~CaptureSources() = default;
    // Sorted by title without regard to case, repeated titles left out.
    virtual std::vector<CaptureWindow> list_capture_sources() = 0;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    virtual UpdateRequests& updates() = 0;
    virtual LinkOpener& links() = 0;
    // Writes or removes the start-with-Windows entry.
    virtual std::expected<void, std::string> set_autostart(bool enabled) = 0;
    // The desktop's windows the magnifier can show.
    virtual CaptureSources& capture_sources() = 0;
    // The open and save dialogs of the file commands.
    virtual FileDialogs& file_dialogs() = 0;
    // Where a sound bind's file is played.
    virtual BindSoundStarter& bind_sounds() = 0;
};

}  // namespace pexlor::desktop
