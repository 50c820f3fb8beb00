#pragma once
// The services that the commands and the bridge thread call but that are
// built elsewhere (updates, autostart, pointer, audio include, capture and
// magnifier, bind sounds; the settings window opens through the AppHandle).
// A call that is not overridden does nothing, so the rest of a command or a
// pass still runs in its order.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/audio/audio_status.hpp"
#include "desktop/shell/file_dialogs.hpp"
#include "overlay/engine/overlay_payloads.hpp"

namespace pexlor::desktop {

class Shell;
class AppHandle;

// A capturable top-level window: its title (trimmed, never empty) and handle.
struct CaptureWindow {
    std::string title;
    overlay::WindowHandle handle = 0;

    friend bool operator==(const CaptureWindow&, const CaptureWindow&) = default;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Starts a check-only update task; returns at once.
    virtual void check_for_update(std::shared_ptr<AppHandle> app) { (void)app; }
    // Starts a check-download-install task; returns at once.
    virtual void check_and_install_update(std::shared_ptr<AppHandle> app, bool interactive) {
        (void)app, (void)interactive;
    }
    // Opens a web address with the system's handler for it; the opener's error text.
    virtual std::expected<void, std::string> open_url(const std::string& url) {
        (void)url;
        return {};
    }

    // Writes or removes the start-with-Windows entry.
    virtual std::expected<void, std::string> set_autostart(bool enabled) {
        (void)enabled;
        return {};
    }

    virtual void apply_cursor(Shell& shell, bool force) { (void)shell, (void)force; }
    // True when a replaced pointer was put back, false when none was; or the error.
    virtual std::expected<bool, std::string> restore_cursor(Shell& shell) {
        (void)shell;
        return false;
    }

    virtual void toggle_audio_overlay(Shell& shell) { (void)shell; }
    // Exit clean-up: audio view off, radar off, capture stopped, pointer and audio include restored.
    virtual void shutdown(Shell& shell) { (void)shell; }

    virtual void set_magnifier_active(Shell& shell, bool active) { (void)shell, (void)active; }
    virtual void push_magnifier(Shell& shell) { (void)shell; }
    virtual void resolve_magnifier_source(Shell& shell) { (void)shell; }
    // Sorted by title without regard to case, repeated titles left out.
    virtual std::vector<CaptureWindow> list_capture_sources() { return {}; }

    virtual void play_bind_sound(Shell& shell, const std::string& id) { (void)shell, (void)id; }

    // Equalizer APO control over the Shell's own ports (desktop/shell/apo_control).
    virtual ApoStatus refresh_apo_status(Shell& shell);
    virtual void apply_audio_config(Shell& shell);
    virtual void set_apo_error(Shell& shell, const std::string& message);

    // The open and save dialogs of the file commands; without a platform's, each is cancelled.
    virtual FileDialogs& file_dialogs() {
        static NoFileDialogs none;
        return none;
    }
};

}  // namespace pexlor::desktop
