#pragma once
// Runs the system's loopback capture thread with a counting callback.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "desktop/audio/audio_status.hpp"
#include "overlay/messages/audio_frame.hpp"

namespace pexlor::tools {

struct CaptureProbe {
    desktop::CaptureStatus status;     // just before the stop
    desktop::CaptureStatus stopped;    // after the join
    overlay::AudioFrame latest;        // after the join
    std::uint64_t frames = 0;          // callbacks seen
    std::chrono::milliseconds stop_time{0};  // from setting the flag to the join's return
};

std::expected<CaptureProbe, std::string> run_capture_probe(std::chrono::milliseconds duration);

}  // namespace pexlor::tools
