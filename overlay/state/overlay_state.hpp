#pragma once
// The overlay thread's whole state. Only that thread touches it, so nothing
// locks it; commands change it and set dirty flags, the pass draws what is dirty.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/metrics/frame_rate_state.hpp"
#include "overlay/metrics/net_monitor.hpp"
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/crosshair/revised_frames.hpp"
#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay {

struct ShowingBind {
    std::size_t index = 0;
    std::size_t frame = 0;
    double clock_ms = 0.0;
    std::chrono::steady_clock::time_point started;
};

// The latest read-back of the captured window, as the lens draws it.
struct LensPicture {
    std::vector<std::uint8_t> region;  // B, G, R, ignored; rows row_pitch bytes apart
    std::uint32_t row_pitch = 0;
    std::uint32_t region_width = 0;
    std::uint32_t region_height = 0;
    std::int32_t region_x = 0;  // top-left corner in the captured surface
    std::int32_t region_y = 0;
    std::uint32_t surface_width = 0;
    std::uint32_t surface_height = 0;
    double window_x = 0.0;  // the captured window on the screen
    double window_y = 0.0;
    double window_width = 0.0;
    double window_height = 0.0;
    friend bool operator==(const LensPicture&, const LensPicture&) = default;
};

struct MagnifierCapture {
    std::unique_ptr<CaptureSession> session;
    std::vector<std::uint8_t> region_bytes;  // of the last copy
};

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct OverlayState {
    // ring key watch
    bool key_watch_installed = false;
    // magnifier
    MagnifierSettings magnifier;
    std::optional<MagnifierCapture> capture;
    std::optional<WindowHandle> captured_window;
    // The focused window whose capture failed: not tried again every pass
    // (one notice, not one a pass) until the focus or the settings change.
    std::optional<WindowHandle> refused_focus;
    std::optional<LensPicture> lens;
    ScreenPoint mouse;
    std::optional<std::int64_t> previous_frame_time;
    std::deque<double> frame_intervals_ms;  // at most 60, oldest first
    std::chrono::steady_clock::time_point last_read_back;
    // crosshair
    RevisedFrames frames;
    std::size_t frame_index = 0;
    double frame_clock_ms = 0.0;
    // hotkeys
    HotkeySet hotkeys;
    std::vector<std::int32_t> hotkey_ids;
    // binds
    std::vector<OverlayBind> binds;
    std::vector<std::int32_t> bind_hotkey_ids;
    // audio radar
    AudioOverlay audio = default_audio_overlay();
    // status panel
    StatusPanelSettings status;
    std::vector<std::string> alerts;
    std::optional<ShowingBind> showing_bind;
    // dynamic ring
    RingSettings ring;
    double ring_radius = 30.0;
    // crosshair look
    CrosshairAppearance appearance;
    BindLayout bind_layout;
    // frame-rate sources; the shown rate is status.fps
    FrameRateState frame_rate;
    // ping monitor, with the host and interval it was started with
    std::optional<NetMonitor> net_monitor;
    // animation clock
    std::chrono::steady_clock::time_point previous_pass;
    // flags
    bool ring_keys_held = false;
    bool layers_dirty = true;
    bool status_dirty = true;
    bool quit = false;
    bool metrics_dirty = true;
};

// Queues a notice; the loop sends each as a Notice event.
void push_alert(std::vector<std::string>& alerts, std::string text);

// Drops the frame-rate figure with its source; the panel and metrics are
// redrawn when one was shown.
void clear_fps_figure(OverlayState& state);

// The wait of one pass: 16 ms while anything animates, 250 ms while the
// ping monitor runs, 500 ms while the status panel shows the frame rate,
// otherwise no limit.
std::optional<std::chrono::milliseconds> choose_wait_timeout(const OverlayState& state);

}  // namespace pexlor::overlay
