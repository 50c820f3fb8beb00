#pragma once
// What the Shell needs of its neighbours, in its own words. The program
// plugs in the real services (the settings-window host, the tray, the
// pointer, the sounds); tests plug in fakes that record calls.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/common/state_parts.hpp"
#include "system/cursor/cursor_service.hpp"
#include "system/tray/tray_messages.hpp"

namespace pexlor::desktop {

using Instant = std::chrono::steady_clock::time_point;

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual Instant now() = 0;
};

// std::chrono::steady_clock.
std::shared_ptr<MonotonicClock> steady_clock_port();

// The desktop shell's application handle. Every call returns at once: events
// are only queued for the settings windows, and a delivery that fails (no
// window, a closed stream) is dropped without telling the caller.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The payload is encoded as compact JSON by the host.
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    // `json_text` is one compact JSON value, already encoded (the large snapshots).
    virtual void emit_text(std::string_view event, std::string json_text) = 0;
    // A state snapshot in pieces; a handle that cannot send it by pieces
    // sends the whole text.
    virtual void emit_state(std::string_view event, std::shared_ptr<const StateParts> parts) {
        emit_text(event, whole_state_text(*parts));
    }
    // A state snapshot that `build` makes when the handle sends it. A
    // handle may send later, on a thread of its own, with one build for
    // several calls, so long as a build starts after each call; this one
    // builds and sends at once.
    virtual void publish_state(std::string_view event, StateBuilder build) {
        if (auto parts = build()) emit_state(event, std::move(parts));
    }
    // Whether a page listens now: false lets a caller skip building a large
    // payload nobody would get. Saying yes is always safe.
    virtual bool has_listeners() const { return true; }
    // Asks the application to exit with `code`; the run-event handler may refuse.
    virtual void request_exit(int code) = 0;
    // Runs `task` detached on a thread of its own.
    virtual void spawn_task(std::function<void()> task) = 0;
    // Opens the settings window (label "main"), or works on the one that exists.
    virtual void open_settings_window() = 0;
};

// The tray thread's own types: what it sends is what the bridge handles.
using system::TrayAction;
using system::TrayChecks;

// The running tray thread; the Shell holds none when it could not start.
class TrayPort {
public:
    virtual ~TrayPort() = default;
    virtual void set_checks(TrayChecks checks) = 0;
    // The next menu choice, without waiting.
    virtual std::optional<TrayAction> try_action() = 0;
};

// The system pointer service (system/cursor/cursor_service.hpp); it
// serialises its own applies and restores.
class PointerPort {
public:
    virtual ~PointerPort() = default;
    // A custom pointer is in place right now.
    virtual bool custom_cursor_active() = 0;
    virtual std::expected<void, std::string> apply_custom_cursor(const system::CursorPayload& payload) = 0;
    // True when a replaced pointer was put back, false when there was none.
    virtual std::expected<bool, std::string> restore_system_cursor() = 0;
    virtual system::CursorMetrics read_cursor_metrics() = 0;
};

// The pointer port over the process's pointer service.
std::shared_ptr<PointerPort> cursor_service_pointer(system::CursorService& service);

enum class SwitchClip { on, off };

class SwitchSoundPort {
public:
    virtual ~SwitchSoundPort() = default;
    // Plays the clip on a detached pexlor-switch-sound thread; never waits,
    // and a thread that cannot start is ignored.
    virtual void spawn_switch_sound(SwitchClip clip) = 0;
};

// A pointer that never changes and switch sounds that never play: the Shell's
// own when start-up hands it none (tools and tests that need neither).
std::shared_ptr<PointerPort> idle_pointer();
std::shared_ptr<SwitchSoundPort> silent_switch_sounds();

}  // namespace pexlor::desktop
