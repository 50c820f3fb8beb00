/*
 * Keeps one frame-rate figure in the shared OverlayState up to date from three possible sources.
 * Each pass enters at frame_rate_upkeep, which lets the magnifier's frame intervals speak first,
 * then tries to start the present monitor, and samples either that monitor or a counting window
 * capture about once a second. A source that falls silent counts up a stale counter, which first
 * clears the figure and then, for the monitor, lets the capture step in. Measured rates reach the
 * panel through show_fps; settings changes enter through refresh_fps_source instead.
 */
#include "overlay/status/frame_rate.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "overlay/capture/capture_sources.hpp"
#include "overlay/capture/window_capture_ports.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

using namespace std::chrono_literals;

std::shared_ptr<spdlog::logger> fps_log() { return pexlor::log::logger("pexlor_overlay"); }

bool shows_fps(const OverlayState& state) { return state.status.enabled && state.status.showFps; }

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Stops at 255 instead of wrapping to 0, which would make a long silent source look fresh to the
// tests for 2 and 3 stale samples.
std::uint8_t bump(std::uint8_t count) { return count == 255 ? count : static_cast<std::uint8_t>(count + 1); }

std::optional<WindowHandle> foreground_candidate(const CommandContext& context) {
    if (context.window_facts == nullptr) return std::nullopt;
    const WindowHandle window = context.window_facts->foreground_window();
    if (window == 0 || !is_capture_candidate(*context.window_facts, window)) return std::nullopt;
    return window;
}

std::uint32_t process_of(WindowHandle window, const CommandContext& context) {
    return window != 0 && context.window_facts != nullptr ? context.window_facts->process_id(window) : 0;
}

// Without window facts the answer is false, so callers then end a capture whose window they cannot
// check.
bool still_a_window(WindowHandle window, const CommandContext& context) {
    return window != 0 && context.window_facts != nullptr && context.window_facts->is_window(window);
}

void clear_magnifier_history(OverlayState& state) {
    state.frame_intervals_ms.clear();
    state.previous_frame_time.reset();
}

// Leaves present_retry alone, so the wait after a failed start outlives a switch-off. The shown
// figure stays too: a caller that wants it gone also calls stop_fps_capture.
void stop_present_monitor(FrameRateState& rate) {
    rate.monitor.reset();
    rate.last_presents = rate.last_dxgk215 = rate.last_dxgk171 = 0;
    rate.present_stale = 0;
    rate.target = 0;
}

// Decides the wait after a failed start: 30 s when the per-pass upkeep asked, 10 s when a settings
// change did.
enum class Caller { pass, refresh };

// True when a monitor was started now.
bool start_present_monitor(OverlayState& state, const CommandContext& context, Caller caller) {
    auto& rate = state.frame_rate;
    if (rate.monitor || context.now < rate.present_retry) return false;
    auto started = context.present_monitor != nullptr
                       ? context.present_monitor->start_present_monitor()
                       : std::unexpected(std::string("event tracing is not offered"));
    if (!started) {
        fps_log()->warn("accurate FPS unavailable, using capture fallback: {}", started.error());
        rate.present_retry = context.now + (caller == Caller::pass ? 30s : 10s);
        return false;
    }
    rate.monitor = std::move(*started);
    rate.last_presents = rate.last_dxgk215 = rate.last_dxgk171 = 0;
    rate.present_stale = 0;
    rate.last_present_sample = context.now;
    // The fresh counters count every process: the next pass sets them to
    // the game in front, even when it is the one measured before.
    rate.target = 0;
    // The monitor is the source from here on, so the fallback goes with its last figure, and the
    // rate is absent until a sample finds presents.
    stop_fps_capture(state);
    fps_log()->info("accurate FPS: ETW present monitor started");
    return true;
}

void magnifier_rate(OverlayState& state, const CommandContext& context) {
    auto& rate = state.frame_rate;
    // The magnifier supplies the rate while no monitor runs, or once the monitor has had three
    // samples in a row without presents.
    const bool measures = (!rate.monitor || rate.present_stale >= 3) && state.magnifier.enabled && state.capture;
    if (!measures) {
        if (!shows_fps(state) && state.status.fps) {
            clear_magnifier_history(state);
            clear_fps_figure(state);
        }
        return;
    }
    // After more than 2 s without a frame read back, the old intervals describe a picture that has
    // stopped. Moving last_read_back to now makes this branch wait another 2 s instead of running
    // on each pass.
    if (context.now - state.last_read_back > 2s) {
        clear_magnifier_history(state);
        clear_fps_figure(state);
        state.last_read_back = context.now;
        return;
    }
    if (context.now - rate.last_magnifier_sample < 1s) return;
    rate.last_magnifier_sample = context.now;
    const auto& intervals = state.frame_intervals_ms;
    if (intervals.size() < 2) return clear_fps_figure(state);
    const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) / static_cast<double>(intervals.size());
    // Written as a negation so that a NaN mean is refused along with zero and negative ones.
    if (!(mean > 0.0)) return clear_fps_figure(state);
    // Intervals of 16, 17 and 17 ms have a mean of 16.67 ms, and 1000 / 16.67 shows as 60.
    const float fps = std::round(static_cast<float>(std::clamp(1000.0 / mean, 1.0, 1000.0)));
    show_fps(state, fps, "magnifier", state.captured_window ? process_of(*state.captured_window, context) : 0);
}

void present_sample(OverlayState& state, const CommandContext& context) {
    auto& rate = state.frame_rate;
    auto& counters = rate.monitor->counters();
    const auto candidate = foreground_candidate(context);
    if (context.window_facts != nullptr) {
        // When no eligible process is in front the target stays, so the last game goes on being
        // measured while something else has the focus.
        if (const auto pid = foreground_candidate_pid(*context.window_facts); pid && *pid != rate.target) {
            // The target is exchanged before the counts are zeroed. In the other order, presents
            // of the old process could still land in the zeroed counts.
            if (counters.target_pid.exchange(*pid) != *pid) {
                counters.presents.store(0);
                counters.dxgk215.store(0);
                counters.dxgk171.store(0);
            }
            fps_log()->debug("status FPS target process changed: {} -> {}", rate.target, *pid);
            rate.target = *pid;
            rate.present_stale = 0;
            rate.last_presents = rate.last_dxgk215 = rate.last_dxgk171 = 0;
            rate.last_present_sample = context.now;
        }
    }
    if (rate.target == 0 || context.now - rate.last_present_sample < 1s) return;
    // A pass can come late, so the rate uses the time that really went by: 150 presents in 1.25 s
    // are 120 per second.
    const double s = seconds(context.now - rate.last_present_sample);
    rate.last_present_sample = context.now;
    // A count below the last one gives 0, where the unsigned subtraction would wrap to a huge
    // number. The baseline moves either way, so the next sample counts normally.
    const auto delta = [](std::uint64_t now_count, std::uint64_t& last) {
        const std::uint64_t d = now_count > last ? now_count - last : 0;
        last = now_count;
        return d;
    };
    // The three deltas are taken on each sample, chosen or not, so a later switch to another
    // counter does not begin with a backlog of old events.
    const std::uint64_t presents = delta(counters.presents.load(), rate.last_presents);
    const std::uint64_t d215 = delta(counters.dxgk215.load(), rate.last_dxgk215);
    const std::uint64_t d171 = delta(counters.dxgk171.load(), rate.last_dxgk171);
    const std::uint64_t chosen = presents > 0 ? presents : d215 > 0 ? d215 : d171;
    if (chosen > 0) {
        rate.present_stale = 0;
        if (rate.capture) {
            fps_log()->info("ETW presents resumed for pid {}", rate.target);
            drop_fps_capture(state);
        }
        const float fps = static_cast<float>(std::min(std::round(static_cast<double>(chosen) / s), 1000.0));
        show_fps(state, fps, presents > 0 ? "present" : "present-dxgk", rate.target);
        return;
    }
    // Silence is met in steps: the first empty sample keeps the figure, the second clears it and
    // the third may start the capture. The clear stands before update_capture_fps, so a rate the
    // capture delivers in this same call remains shown.
    rate.present_stale = bump(rate.present_stale);
    if (rate.present_stale >= 2) clear_fps_figure(state);
    if (candidate && !rate.capture && !state.magnifier.enabled && rate.present_stale >= 3) {
        fps_log()->info("ETW saw no presents for pid {}; using capture fallback", rate.target);
        start_fps_capture(state, *candidate, context);
    }
    if (rate.capture) update_capture_fps(state, s, context);
}

// The magnifier's frame history is then the rate's source: a second capture
// of the same window would only flip the source every second.
bool magnifier_captures(const OverlayState& state, WindowHandle window) {
    return state.magnifier.enabled && state.capture && state.captured_window == window;
}

void capture_sample(OverlayState& state, const CommandContext& context) {
    auto& rate = state.frame_rate;
    if (context.now - rate.last_capture_sample < 1s || context.now < rate.capture_retry) return;
    const double s = seconds(context.now - rate.last_capture_sample);
    rate.last_capture_sample = context.now;
    const auto candidate = foreground_candidate(context);
    if (candidate && magnifier_captures(state, *candidate)) return drop_fps_capture(state);
    if (!rate.capture) {
        if (candidate) start_fps_capture(state, *candidate, context);
        return;
    }
    // With no eligible window in front, the capture stays on the window it has for as long as that
    // window exists.
    if (!candidate) {
        if (!still_a_window(rate.capture->window, context))
            stop_fps_capture(state);
        else
            update_capture_fps(state, s, context);
    } else if (*candidate != rate.capture->window) {
        start_fps_capture(state, *candidate, context);
    } else {
        update_capture_fps(state, s, context);
    }
}

}  // namespace

void show_fps(OverlayState& state, float rate, std::string_view source, std::uint32_t pid) {
    // Exact comparison works because the three sources round to whole numbers first, so a steady
    // 60 marks nothing dirty.
    if (state.status.fps && *state.status.fps == rate) return;
    state.status.fps = rate;
    state.frame_rate.source = std::string(source);
    state.frame_rate.pid = pid;
    state.status_dirty = state.metrics_dirty = true;
}

void refresh_fps_source(OverlayState& state, const CommandContext& context) {
    auto& rate = state.frame_rate;
    if (!shows_fps(state)) {
        stop_present_monitor(rate);
        stop_fps_capture(state);
        return;
    }
    if (start_present_monitor(state, context, Caller::refresh)) return;
    // The figure stays. If the monitor had gone silent, present_stale is untouched, so with the
    // magnifier off its next sample can start the capture again.
    if (rate.monitor || state.magnifier.enabled) return drop_fps_capture(state);
    const auto candidate = foreground_candidate(context);
    if (!rate.capture) {
        if (candidate)
            start_fps_capture(state, *candidate, context);
        else
            stop_fps_capture(state);
    } else if (!candidate) {
        if (!still_a_window(rate.capture->window, context)) stop_fps_capture(state);
    } else if (*candidate != rate.capture->window) {
        start_fps_capture(state, *candidate, context);
    }
}

void frame_rate_upkeep(OverlayState& state, const CommandContext& context) {
    auto& rate = state.frame_rate;
    magnifier_rate(state, context);
    if (!shows_fps(state)) {
        // The stop also clears the figure, which magnifier_rate may just have set while the row is
        // off. Without this condition it would be wiped on each such pass.
        if (rate.monitor || rate.capture) {
            stop_present_monitor(rate);
            stop_fps_capture(state);
        }
        return;
    }
    if (start_present_monitor(state, context, Caller::pass)) return;
    if (rate.monitor)
        present_sample(state, context);
    else
        capture_sample(state, context);
}

void start_fps_capture(OverlayState& state, WindowHandle window, const CommandContext& context) {
    auto& rate = state.frame_rate;
    // Comes before the attempts below, so a failed start leaves neither the old capture nor its
    // figure behind.
    stop_fps_capture(state);
    // Only logged, never a notice: the desktop side answers a notice with
    // SetMagnifier and SetStatus, whose refresh would start this again and
    // fail again, without end where capture never works.
    const auto fail = [&](const std::string& text) {
        if (rate.last_capture_failure != text) fps_log()->warn("could not start the FPS watcher: {}", text);
        rate.last_capture_failure = text;
        rate.capture_retry = context.now + 4s;
    };
    auto* capture = context.window_capture;
    if (capture == nullptr) return fail(kWindowCaptureUnsupported);
    if (auto ready = capture->init_graphics(); !ready) return fail(ready.error());
    auto counting = capture->count_frames(window);
    if (!counting) return fail(counting.error());
    rate.capture = FpsCapture{std::move(*counting), window, 0};
    rate.last_capture_failure.reset();
    rate.capture_stale = 0;
    // The first rate is measured from the start of the capture, to match the last_count of 0 set
    // above.
    rate.last_capture_sample = rate.capture_retry = context.now;
}

void drop_fps_capture(OverlayState& state) {
    state.frame_rate.capture.reset();
    state.frame_rate.capture_stale = 0;
}

void stop_fps_capture(OverlayState& state) {
    drop_fps_capture(state);
    clear_fps_figure(state);
}

// The time s must span the same stretch as the frames since last_count, so both sampling callers
// move their sample time on just before the call. A count going from 300 to 420 in 1 s gives 120.
void update_capture_fps(OverlayState& state, double s, const CommandContext& context) {
    auto& rate = state.frame_rate;
    if (!rate.capture) return;
    const std::uint64_t count = rate.capture->counting->frames();
    const std::uint64_t grew = count > rate.capture->last_count ? count - rate.capture->last_count : 0;
    rate.capture->last_count = count;
    if (grew > 0) {
        rate.capture_stale = 0;
        const double fps = std::clamp(std::round(static_cast<double>(grew) / s), 0.0, 1000.0);
        show_fps(state, static_cast<float>(fps), "capture", process_of(rate.capture->window, context));
        return;
    }
    rate.capture_stale = bump(rate.capture_stale);
    if (rate.capture_stale >= 2) clear_fps_figure(state);
}

void release_frame_rate_sources(OverlayState& state) {
    stop_present_monitor(state.frame_rate);
    drop_fps_capture(state);
}

}  // namespace pexlor::overlay
