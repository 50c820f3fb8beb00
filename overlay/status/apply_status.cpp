/*
 * Takes in new panel settings while keeping the measured figures, then lets the network monitor
 * and the frame-rate source follow. The monitor is replaced only when its host or interval
 * changes, and its figures go with it.
 */
#include "overlay/status/apply_status.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "core/common/white_space.hpp"
#include "overlay/metrics/net_monitor.hpp"
#include "overlay/status/frame_rate.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

void clear_network(OverlayState& state) {
    if (!state.status.network) return;
    state.status.network.reset();
    state.status_dirty = state.metrics_dirty = true;
}

// A monitor for the same trimmed host and interval keeps running.
void follow_ping_settings(OverlayState& state, const CommandContext& context) {
    const auto& s = state.status;
    if (!(s.enabled && (s.showConnection || s.showPing || s.showLoss))) {
        state.net_monitor.reset();
        clear_network(state);
        return;
    }
    std::string host(core::trim_white_space(s.pingHost));
    const std::uint32_t interval = ping_interval_ms(s.pingIntervalMs);
    if (state.net_monitor && state.net_monitor->host() == host && state.net_monitor->interval_ms() == interval) return;
    // The old monitor goes before the new one starts, and its figures belong to the old target. If
    // the start fails, none is left, so the next call tries again.
    state.net_monitor.reset();
    clear_network(state);
    auto started = context.net != nullptr ? context.net->start_monitor(std::move(host), interval)
                                          : std::unexpected(std::string("no network service"));
    if (!started) {
        pexlor::log::logger("pexlor_overlay")->warn("could not start the network monitor: {}", started.error());
        return;
    }
    state.net_monitor.emplace(std::move(*started));
}

}  // namespace

void apply_status(OverlayState& state, StatusPanelSettings settings, const CommandContext& context) {
    // The payload's own network and fps values are overwritten by the figures held so far.
    auto network = std::move(state.status.network);
    const auto fps = state.status.fps;
    state.status = std::move(settings);
    state.status.network = std::move(network);
    state.status.fps = fps;
    // Runs after the figures are back: clear_network returns early when it finds none, so stale
    // ones restored later would stay on the panel.
    follow_ping_settings(state, context);
    refresh_fps_source(state, context);
    state.status_dirty = true;
}

}  // namespace pexlor::overlay
