#pragma once
// The overlay thread's whole state. Only that thread touches it, so nothing
// locks it; commands change it and set dirty flags, the pass draws what is dirty.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "overlay/engine/overlay_payloads.hpp"

namespace pexlor::overlay {

struct ShowingBind {
    std::size_t index = 0;
    std::size_t frame = 0;
    double clock_ms = 0.0;
    std::chrono::steady_clock::time_point started;
};

struct OverlayState {
    // ring key watch
    bool key_watch_installed = false;
    // magnifier
    MagnifierSettings magnifier;
    // crosshair
    CrosshairFrames frames;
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
    // frame-rate figure
    std::optional<float> fps;
    std::optional<std::string> fps_source;
    std::uint32_t fps_pid = 0;
    // whether a ping monitor runs
    bool ping_monitor_running = false;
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

// The wait of one pass: 16 ms while anything animates, 250 ms while the
// ping monitor runs, 500 ms while the status panel shows the frame rate,
// otherwise no limit.
std::optional<std::chrono::milliseconds> choose_wait_timeout(const OverlayState& state);

}  // namespace pexlor::overlay
