/*
 * Stands in for the present-event trace in the frame-rate tests. The service either hands out a
 * monitor or returns the next queued error, and replay() passes events to the newest monitor's
 * counters through count_present_event, which decides what is counted.
 */
#pragma once
// A present-event counter without a trace session: the test replays events
// into the running monitor's counters, as the consumer's callback would.
#include <deque>
#include <string>
#include <vector>

#include "overlay/metrics/frame_rate_ports.hpp"

namespace pexlor::overlay::testing {

struct PresentEvent {
    ProviderGuid provider;
    std::uint16_t id;
    std::uint32_t pid;
};

// n copies of one event.
inline std::vector<PresentEvent> repeat(std::size_t n, PresentEvent event) { return std::vector<PresentEvent>(n, event); }
inline PresentEvent dxgi_present(std::uint32_t pid) { return {kDxgiProvider, 42, pid}; }

class FakePresentMonitor final : public PresentMonitor {
public:
    // The constructor and destructor keep running equal to the number of live monitors. The
    // service owns that number, so it must outlive them.
    explicit FakePresentMonitor(int& running) : running_(running) { ++running_; }
    ~FakePresentMonitor() override { --running_; }
    PresentCounters& counters() override { return counters_; }

private:
    PresentCounters counters_;
    int& running_;
};

class FakePresentService final : public PresentMonitorService {
public:
    std::expected<std::unique_ptr<PresentMonitor>, std::string> start_present_monitor() override {
        // Counted before the failure check, so starts includes the attempts that failed.
        ++starts;
        if (!failures.empty()) {
            auto error = std::move(failures.front());
            failures.pop_front();
            return std::unexpected(std::move(error));
        }
        auto monitor = std::make_unique<FakePresentMonitor>(running);
        latest = monitor.get();
        return std::unique_ptr<PresentMonitor>(std::move(monitor));
    }
    void replay(const std::vector<PresentEvent>& events) {
        // latest is null until a start succeeds and does not own the monitor, so replay only while
        // that monitor is alive.
        for (const auto& e : events) count_present_event(latest->counters(), e.provider, e.id, e.pid);
    }

    std::deque<std::string> failures;  // the next starts' errors
    int starts = 0;
    int running = 0;
    FakePresentMonitor* latest = nullptr;
};

}  // namespace pexlor::overlay::testing
