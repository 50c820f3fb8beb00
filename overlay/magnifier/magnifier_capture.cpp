/*
 * Runs the magnifier's capture from start to stop and fetches the pixels the lens shows. On each
 * pass magnifier_upkeep follows the pointer, finds a window if none is captured, ends the capture
 * when its window is gone, and otherwise has lens_read_back copy the region under the lens. The
 * outcome is left in the shared overlay state as a lens picture, frame intervals and alerts, with
 * layers_dirty set when the layers must be drawn again.
 */
#include "overlay/magnifier/magnifier_capture.hpp"

#include <algorithm>
#include <cmath>

#include "overlay/capture/capture_sources.hpp"
#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay {

namespace {

constexpr std::size_t kMaxFrameIntervals = 60;

// NaN counts as 0, as does anything below the range.
std::uint32_t clamp_to_surface(double value, std::uint32_t limit) {
    if (!(value > 0.0)) return 0;
    return value >= static_cast<double>(limit) ? limit : static_cast<std::uint32_t>(value);
}

// Used whenever the capture changes, so that no interval is measured between frames of two
// different captures.
void clear_frame_history(OverlayState& state) {
    state.previous_frame_time.reset();
    state.frame_intervals_ms.clear();
}

}  // namespace

double lens_size(const MagnifierSettings& settings) { return settings.size >= 16.0 ? settings.size : 16.0; }
double lens_zoom(const MagnifierSettings& settings) { return settings.zoom >= 1.0 ? settings.zoom : 1.0; }

LensCentre lens_centre(const MagnifierSettings& settings, ScreenPoint mouse, ScreenSize screen) {
    if (settings.followCursor) return {static_cast<double>(mouse.x), static_cast<double>(mouse.y)};
    // The position settings are fractions of the screen: 0.5 on a width of 1920 gives 960.
    return {settings.posX * screen.width, settings.posY * screen.height};
}

// The window's width and height must not be 0, as they are divisors; lens_read_back checks this.
// With a window at 0 whose surface has its size, size 200, zoom 2 and centre x 960, half the width
// is 50 and the region runs from 910 to 1010.
std::optional<LensRegion> lens_region(const MagnifierSettings& settings, LensCentre centre, const WindowBounds& window,
                                      std::uint32_t surface_width, std::uint32_t surface_height) {
    const double scale_x = static_cast<double>(surface_width) / window.width;
    const double scale_y = static_cast<double>(surface_height) / window.height;
    const double zoom = lens_zoom(settings);
    const double size = lens_size(settings);
    const double hx = (size / zoom) * scale_x * 0.5;
    const double hy = (size / zoom) * scale_y * 0.5;
    // Less than one surface pixel in either direction shows nothing. The negated comparison also
    // turns NaN away.
    if (!(2 * hx >= 1.0) || !(2 * hy >= 1.0)) return std::nullopt;
    const double x0f = scale_x * (centre.x - window.x) - hx;
    const double y0f = scale_y * (centre.y - window.y) - hy;
    // Rounded outwards, so pixels the lens only partly covers are included, then cut to the
    // surface.
    LensRegion region{clamp_to_surface(std::floor(x0f), surface_width), clamp_to_surface(std::floor(y0f), surface_height),
                      clamp_to_surface(std::ceil(x0f + 2 * hx), surface_width),
                      clamp_to_surface(std::ceil(y0f + 2 * hy), surface_height)};
    // A lens wholly beside the window has both edges clamped to the same side, which leaves an
    // empty region.
    if (region.x0 >= region.x1 || region.y0 >= region.y1) return std::nullopt;
    return region;
}

void start_magnifier_capture(OverlayState& state, WindowHandle window, const CommandContext& context) {
    const auto refuse = [&](std::string notice) {
        push_alert(state.alerts, std::move(notice));
        // Remembered so that pick_focused in magnifier_upkeep does not try the same window, and
        // raise the same alert, on each pass.
        state.refused_focus = window;
    };
    if (context.window_capture == nullptr) return refuse(kWindowCaptureUnsupported);
    if (auto ready = context.window_capture->init_graphics(); !ready) return refuse(std::move(ready.error()));
    auto session = context.window_capture->open_capture(window);
    if (!session) return refuse(std::move(session.error()));
    // The old capture is let go only here, once the new session is open, so that the early returns
    // above leave it running.
    state.capture.reset();
    state.capture = MagnifierCapture{std::move(*session), {}};
    state.captured_window = window;
    clear_frame_history(state);
    state.last_read_back = context.now;
    state.layers_dirty = true;
}

// Drops the picture and the figures along with the session, but leaves the settings and their
// target as they are. Calling it with no capture running is harmless.
void stop_magnifier_capture(OverlayState& state) {
    state.capture.reset();
    state.lens.reset();
    state.captured_window.reset();
    clear_frame_history(state);
    clear_fps_figure(state);
    state.layers_dirty = true;
}

void record_frame_time(OverlayState& state, std::int64_t frame_time, std::chrono::steady_clock::time_point now) {
    if (state.previous_frame_time) {
        // Dividing by 10000 turns steps of 100 ns into milliseconds: a difference of 166667 is
        // about 16.67 ms.
        const double interval = static_cast<double>(frame_time - *state.previous_frame_time) / 10000.0;
        // Repeated or backward times and long pauses are left out of the history, yet the frame
        // still becomes the start of the next interval.
        if (interval > 0.5 && interval < 2000.0) {
            state.frame_intervals_ms.push_back(interval);
            while (state.frame_intervals_ms.size() > kMaxFrameIntervals) state.frame_intervals_ms.pop_front();
        }
    }
    state.previous_frame_time = frame_time;
    state.last_read_back = now;
}

void lens_read_back(OverlayState& state, const WindowBounds& window, ScreenSize screen,
                    std::chrono::steady_clock::time_point now) {
    if (!state.capture || window.width <= 0 || window.height <= 0) return;
    auto& capture = *state.capture;
    const auto surface = capture.session->surface_size();
    const auto region = lens_region(state.magnifier, lens_centre(state.magnifier, state.mouse, screen), window,
                                    surface.width, surface.height);
    // From here on, a pass that gets no region or no copy returns with the previous lens picture
    // still in place.
    if (!region) return;
    const auto copy = capture.session->read_region(*region, capture.region_bytes);
    if (!copy) return;
    if (copy->frame_time) record_frame_time(state, *copy->frame_time, now);
    // The region, surface and window figures are kept with the pixels they belong to, because
    // draw_lens needs matching ones to map the screen back to them, even if the window has moved
    // since.
    state.lens = LensPicture{capture.region_bytes,
                             copy->row_pitch,
                             region->x1 - region->x0,
                             region->y1 - region->y0,
                             static_cast<std::int32_t>(region->x0),
                             static_cast<std::int32_t>(region->y0),
                             surface.width,
                             surface.height,
                             static_cast<double>(window.x),
                             static_cast<double>(window.y),
                             static_cast<double>(window.width),
                             static_cast<double>(window.height)};
    state.layers_dirty = true;
}

void magnifier_upkeep(OverlayState& state, std::optional<ScreenPoint> cursor, ScreenSize screen,
                      const CommandContext& context) {
    if (!state.magnifier.enabled) return;
    if (cursor && *cursor != state.mouse) {
        state.mouse = *cursor;
        state.layers_dirty = true;
    }
    auto* facts = context.window_facts;
    const auto pick_focused = [&]() -> bool {
        if (!state.magnifier.autoFocused || facts == nullptr) return false;
        const WindowHandle focused = facts->foreground_window();
        // Passes over having no foreground window, the one that last refused, and windows that are
        // no capture candidates.
        if (focused == 0 || focused == state.refused_focus || !is_capture_candidate(*facts, focused)) return false;
        state.magnifier.target = focused;
        start_magnifier_capture(state, focused, context);
        // True means a window was tried, not that its capture started; a failed start has already
        // raised its own alert.
        return true;
    };
    if (!state.capture) {
        // The first read-back waits for the next pass.
        pick_focused();
        return;
    }
    const auto bounds = facts != nullptr && state.captured_window ? window_bounds(*facts, *state.captured_window)
                                                                 : std::nullopt;
    if (!bounds) {
        // Stopped before picking, so the old session and its picture are gone even if no other
        // window is found.
        stop_magnifier_capture(state);
        if (!pick_focused()) push_alert(state.alerts, "The capture source window closed.");
        return;
    }
    // A window without area keeps its capture and is simply not read.
    if (bounds->width > 0 && bounds->height > 0) lens_read_back(state, *bounds, screen, context.now);
}

}  // namespace pexlor::overlay
