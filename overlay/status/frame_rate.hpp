#pragma once
// The foreground game's frame rate: present events first, a counting window
// capture when those are unavailable or see nothing, and the magnifier's own
// frame intervals while it runs. Everything here runs on the overlay thread.
#include <cstdint>
#include <string_view>

#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

// The same rate already shown changes nothing, its source and process included.
void show_fps(OverlayState& state, float rate, std::string_view source, std::uint32_t pid);

// After SetMagnifier and SetStatus: may switch between the monitor and the fallback.
void refresh_fps_source(OverlayState& state, const CommandContext& context);

// The loop's per-pass sampling and source upkeep.
void frame_rate_upkeep(OverlayState& state, const CommandContext& context);

// Failures are logged, never shown, and gate the next try without a monitor for 4 s.
void start_fps_capture(OverlayState& state, WindowHandle window, const CommandContext& context);
// Ends the counting capture and clears the rate.
void stop_fps_capture(OverlayState& state);
// Ends it and keeps the rate, for a caller that shows another.
void drop_fps_capture(OverlayState& state);
void update_capture_fps(OverlayState& state, double seconds, const CommandContext& context);

// The thread's end: the monitor and the capture go, nothing is reported.
void release_frame_rate_sources(OverlayState& state);

}  // namespace pexlor::overlay
