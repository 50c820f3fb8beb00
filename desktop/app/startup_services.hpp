#pragma once
// The system services that start-up, the setup step and the exit path call
// (single instance, autostart, tray, pointer, Equalizer APO, updates, audio
// capture). A call that is not overridden does what a missing service would:
// the tray does not start, the instance check is unavailable, the rest does nothing.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/audio/audio_status.hpp"
#include "desktop/shell/shell_ports.hpp"
#include "overlay/engine/capture_sources.hpp"
#include "overlay/engine/overlay_handle.hpp"

namespace pexlor::desktop {

class Shell;

// The default window icon: straight RGBA rows, top to bottom.
struct WindowIcon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The single-instance mutex; released when the last copy goes.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
};

struct InstanceStatus {
    enum class Kind { acquired, already_running, unavailable } kind = Kind::unavailable;
    std::shared_ptr<InstanceGuard> guard;  // with acquired
};

// The tray thread's handle as start-up holds it: the Shell's port plus the icon.
class TrayService : public TrayPort {
public:
    virtual void set_icon(const WindowIcon& icon) = 0;
};

class StartupServices {
public:
    virtual ~StartupServices() = default;

    virtual void set_dpi_awareness() {}
    virtual InstanceStatus acquire_single_instance() { return {}; }
    // Posts PexlorShowWindow to the running instance's tray window; false when any step fails.
    virtual bool hand_off_to_running_instance() { return false; }
    // Installs the crash handler that restores the pointer before the previous one runs.
    virtual void install_crash_hook() {}
    // True when a replaced pointer was put back, false when there was none; or the error.
    virtual std::expected<bool, std::string> restore_system_cursor() { return false; }
    virtual void apply_autostart(bool enabled) { (void)enabled; }
    virtual std::expected<overlay::OverlayHandle, std::string> spawn_overlay(overlay::OverlayNotify notify) = 0;
    virtual std::expected<std::shared_ptr<TrayService>, std::string> spawn_tray(overlay::OverlayNotify notify,
                                                                                TrayChecks checks) {
        (void)notify, (void)checks;
        return std::unexpected("the tray is not part of this build");
    }
    virtual ApoStatus detect_apo() { return {}; }
    // The switch-feedback sounds the Shell starts.
    virtual std::shared_ptr<SwitchSoundPort> switch_sounds() { return silent_switch_sounds(); }
    // The desktop's windows, for the magnifier's source; null finds none.
    virtual std::shared_ptr<overlay::WindowFacts> window_facts() { return nullptr; }

    // The Shell's start-up work that belongs to later services.
    virtual void refresh_apo_status(Shell& shell) { (void)shell; }
    virtual std::expected<void, std::string> remove_audio_config(Shell& shell) {
        (void)shell;
        return {};
    }
    virtual void apply_audio_config(Shell& shell) { (void)shell; }
    virtual void sync_cursor(Shell& shell) { (void)shell; }
    // The pointer service the Shell is built with.
    virtual std::shared_ptr<PointerPort> pointer_service() { return idle_pointer(); }
    virtual void sync_audio_capture(Shell& shell) { (void)shell; }
    // Installs the FrameCallback that sends each audio frame to the page and the radar.
    virtual void install_frame_callback(Shell& shell, std::shared_ptr<AppHandle> app) { (void)shell, (void)app; }
    // The silent check-and-install, run on a task thread.
    virtual void check_and_install_update(std::shared_ptr<AppHandle> app, bool interactive) {
        (void)app, (void)interactive;
    }
};

}  // namespace pexlor::desktop
