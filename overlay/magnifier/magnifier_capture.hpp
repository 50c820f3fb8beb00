#pragma once
// The magnifier's window capture on the overlay thread: start, stop, the
// read-back of the region under the lens and the loop's upkeep.
#include <chrono>
#include <optional>

#include "overlay/picture/window_picture.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

struct LensCentre {
    double x = 0.0;
    double y = 0.0;
};

// The settings' size and zoom at their floors (16 and 1; NaN reads as the floor).
double lens_size(const MagnifierSettings& settings);
double lens_zoom(const MagnifierSettings& settings);

// The pointer when the lens follows it, else the settings' share of the screen.
LensCentre lens_centre(const MagnifierSettings& settings, ScreenPoint mouse, ScreenSize screen);

// The surface pixels the lens shows, or none when it shows none of them.
std::optional<LensRegion> lens_region(const MagnifierSettings& settings, LensCentre centre, const WindowBounds& window,
                                      std::uint32_t surface_width, std::uint32_t surface_height);

// Failures become notices; the previous capture stays when the new one fails.
void start_magnifier_capture(OverlayState& state, WindowHandle window, const CommandContext& context);
void stop_magnifier_capture(OverlayState& state);

// Adds a frame's time to the interval history (kept to the latest 60).
void record_frame_time(OverlayState& state, std::int64_t frame_time, std::chrono::steady_clock::time_point now);

// Copies the region under the lens from the running capture into the lens picture.
void lens_read_back(OverlayState& state, const WindowBounds& window, ScreenSize screen,
                    std::chrono::steady_clock::time_point now);

// The loop's per-pass step while the magnifier is on.
void magnifier_upkeep(OverlayState& state, std::optional<ScreenPoint> cursor, ScreenSize screen,
                      const CommandContext& context);

}  // namespace pexlor::overlay
