#pragma once
// The system services start-up needs before the Shell exists: DPI, the
// single instance, the crash hook, the pointer, autostart, the overlay and
// tray threads, Equalizer APO's detection, and the ports the Shell is built
// with. What start-up then does with the Shell is called directly.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/audio/apo_ports.hpp"
#include "desktop/audio/audio_status.hpp"
#include "desktop/shell/shell_ports.hpp"
#include "overlay/capture/capture_sources.hpp"
#include "overlay/loop/overlay_handle.hpp"

namespace pexlor::desktop {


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

    virtual void set_dpi_awareness() = 0;
    virtual InstanceStatus acquire_single_instance() = 0;
    // Posts PexlorShowWindow to the running instance's tray window; false when any step fails.
    virtual bool hand_off_to_running_instance() = 0;
    // Installs the crash handler that restores the pointer before the previous one runs.
    virtual void install_crash_hook() = 0;
    // True when a replaced pointer was put back, false when there was none; or the error.
    virtual std::expected<bool, std::string> restore_system_cursor() = 0;
    // Writes or removes the start-with-Windows entry; failures are logged where they happen.
    virtual void apply_autostart(bool enabled) = 0;
    virtual std::expected<overlay::OverlayHandle, std::string> spawn_overlay(overlay::OverlayNotify notify) = 0;
    virtual std::expected<std::shared_ptr<TrayService>, std::string> spawn_tray(overlay::OverlayNotify notify,
                                                                                TrayChecks checks) = 0;
    // Equalizer APO's surroundings: detected before the Shell is built, then the Shell's.
    virtual audio::ApoPorts apo_ports() = 0;
    // The switch-feedback sounds the Shell starts.
    virtual std::shared_ptr<SwitchSoundPort> switch_sounds() = 0;
    // The desktop's windows, for the magnifier's source; null finds none.
    virtual std::shared_ptr<overlay::WindowFacts> window_facts() = 0;
    // The pointer service the Shell is built with.
    virtual std::shared_ptr<PointerPort> pointer_service() = 0;
};

}  // namespace pexlor::desktop
