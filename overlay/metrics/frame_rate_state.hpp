#pragma once
// What chooses and samples the frame-rate source. The shown rate itself is
// the status panel's `fps`, so the panel and the Metrics event read one figure.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "overlay/metrics/frame_rate_ports.hpp"
#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay {

struct FpsCapture {
    std::unique_ptr<FrameCountingCapture> counting;
    WindowHandle window = 0;
    std::uint64_t last_count = 0;
};

struct FrameRateState {
    using Instant = std::chrono::steady_clock::time_point;

    // Beside the shown rate: "present", "present-dxgk", "capture" or "magnifier".
    std::optional<std::string> source;
    std::uint32_t pid = 0;

    std::unique_ptr<PresentMonitor> monitor;
    std::uint32_t target = 0;
    std::uint64_t last_presents = 0;
    std::uint64_t last_dxgk215 = 0;
    std::uint64_t last_dxgk171 = 0;
    Instant last_present_sample;
    std::uint8_t present_stale = 0;
    Instant present_retry;

    std::optional<FpsCapture> capture;
    std::uint8_t capture_stale = 0;
    Instant last_capture_sample;
    Instant capture_retry;
    // Logged once while it repeats; a start that works forgets it.
    std::optional<std::string> last_capture_failure;

    Instant last_magnifier_sample;

    void start_clocks(Instant now) {
        last_present_sample = present_retry = last_capture_sample = capture_retry = last_magnifier_sample = now;
    }
};

}  // namespace pexlor::overlay
