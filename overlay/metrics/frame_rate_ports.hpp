#pragma once
// The present-event counter as the overlay thread needs it. The Win32
// backend runs a real-time trace session (overlay/metrics/win32/present_monitor.cpp);
// tests replay events into the counters.
#include <expected>
#include <memory>
#include <string>

#include "overlay/metrics/present_counters.hpp"

namespace pexlor::overlay {

// A running counter; destroying it stops the consumer and waits for it.
class PresentMonitor {
public:
    virtual ~PresentMonitor() = default;
    virtual PresentCounters& counters() = 0;
};

class PresentMonitorService {
public:
    virtual ~PresentMonitorService() = default;
    // Blocks until the consumer has opened the trace or failed; fresh
    // counters, target 0. A failure is ordinary: the caller falls back.
    virtual std::expected<std::unique_ptr<PresentMonitor>, std::string> start_present_monitor() = 0;
};

}  // namespace pexlor::overlay
