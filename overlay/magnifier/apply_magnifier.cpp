/*
 * Stores new magnifier settings and brings the running capture in line with them. Switching off
 * stops it, a living target keeps or restarts it, and a dead target gives way to the foreground
 * window if focus is automatic. Otherwise the capture stops, with an alert where the user has to
 * act.
 */
#include "overlay/magnifier/apply_magnifier.hpp"

#include <optional>
#include <utility>

#include "overlay/capture/capture_sources.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"

namespace pexlor::overlay {

void apply_magnifier(OverlayState& state, MagnifierSettings settings, const CommandContext& context) {
    // Both old values must be read before the move below replaces them.
    const auto previous_target = state.magnifier.target;
    const bool was_enabled = state.magnifier.enabled;
    state.magnifier = std::move(settings);
    // A window that refused capture earlier may be tried again after a settings change.
    state.refused_focus.reset();
    auto& m = state.magnifier;
    if (!m.enabled) {
        stop_magnifier_capture(state);
        clear_fps_figure(state);
        return;
    }
    const auto restart_on = [&](WindowHandle window) {
        if (state.capture && state.captured_window == window) return;
        stop_magnifier_capture(state);
        start_magnifier_capture(state, window, context);
    };
    if (m.target) {
        if (context.window_facts != nullptr && is_window_alive(*context.window_facts, *m.target)) {
            // A new size or zoom alone leaves the capture running; only a changed target or a
            // missing capture restarts it.
            if (!state.capture || previous_target != m.target) {
                // Stopping first means a failed start leaves no capture, not the old window's.
                stop_magnifier_capture(state);
                start_magnifier_capture(state, *m.target, context);
            }
        } else if (m.autoFocused) {
            const auto focused =
                context.window_facts != nullptr ? foreground_capture_source(*context.window_facts) : std::nullopt;
            if (!focused) {
                stop_magnifier_capture(state);
                push_alert(state.alerts, "Focus the window you want to magnify, then toggle the lens again.");
            } else {
                m.target = focused->hwnd;
                restart_on(focused->hwnd);
            }
        } else {
            stop_magnifier_capture(state);
            push_alert(state.alerts, "The capture source window is gone \u2014 pick another.");
        }
    } else if (!m.autoFocused) {
        // Alerts only on the switch from off to on, so later changes without a target do not
        // repeat it.
        if (!was_enabled) push_alert(state.alerts, "Pick a capture source to use the magnifier.");
        stop_magnifier_capture(state);
    }
    // Absent and automatic: the loop's upkeep picks the focused window.
}

}  // namespace pexlor::overlay
