/*
 * Small helpers on the overlay state: queueing notices, dropping the frame-rate figure and picking
 * how long a pass may wait.
 */
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

void push_alert(std::vector<std::string>& alerts, std::string text) { alerts.push_back(std::move(text)); }

std::optional<std::chrono::milliseconds> choose_wait_timeout(const OverlayState& state) {
    using std::chrono::milliseconds;
    // A single-frame crosshair with the ring off has nothing to animate.
    const bool crosshair_animates =
        state.appearance.visible && (state.frames->frames.size() > 1 || state.ring.enabled);
    // Shortest wait first: with the lens and the ping monitor both on, 16 ms wins.
    if (state.key_watch_installed || state.magnifier.enabled || state.showing_bind || state.audio.visible ||
        crosshair_animates)
        return milliseconds(16);
    if (state.net_monitor) return milliseconds(250);
    if (state.status.enabled && state.status.showFps) return milliseconds(500);
    return std::nullopt;
}

void clear_fps_figure(OverlayState& state) {
    const bool shown = state.status.fps.has_value();
    state.status.fps.reset();
    state.frame_rate.source.reset();
    state.frame_rate.pid = 0;
    // Without a shown figure nothing visible changed, so the flags stay as they were.
    if (shown) state.status_dirty = state.metrics_dirty = true;
}

}  // namespace pexlor::overlay
