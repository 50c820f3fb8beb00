#pragma once
// The overlay thread's windows and system services, as each command and the
// upkeep that follows it reach them.
#include <chrono>

#include "overlay/metrics/frame_rate_ports.hpp"
#include "overlay/metrics/net_monitor.hpp"
#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

struct CommandContext {
    WindowHandle crosshair_window = 0;  // every hotkey is registered on it
    HotkeyService* hotkeys = nullptr;
    RingKeyWatch* key_watch = nullptr;
    std::chrono::steady_clock::time_point now;
    WindowFacts* window_facts = nullptr;
    WindowCaptureService* window_capture = nullptr;
    PresentMonitorService* present_monitor = nullptr;
    NetService* net = nullptr;
};

}  // namespace pexlor::overlay
