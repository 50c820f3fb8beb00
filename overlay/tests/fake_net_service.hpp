/*
 * Gives a test both ends of a network monitor: a start that succeeds hands the caller a NetMonitor
 * and keeps the matching results and stop receiver in started. The test then writes into the
 * shared results and asks stopped() whether the other end has sent its stop.
 */
#pragma once
// A network service whose monitors run no thread: the test writes their
// results and reads whether they were told to stop.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "overlay/metrics/net_monitor.hpp"

namespace pexlor::overlay::testing {

struct StartedMonitor {
    std::string host;
    std::uint32_t interval_ms = 0;
    std::shared_ptr<NetMonitorState> results;
    system::Receiver<NetStop> stop;
    bool stopped() { return stop.try_recv().has_value(); }
};

class FakeNetService final : public NetService {
public:
    bool connected() override { return true; }
    std::unique_ptr<PingProbe> make_probe() override { return nullptr; }
    std::expected<NetMonitor, std::string> start_monitor(std::string host, std::uint32_t interval_ms) override {
        if (fail) return std::unexpected(std::string("CreateThread: Not enough memory resources (os error 8)"));
        auto [sender, receiver] = system::make_channel<NetStop>();
        auto results = std::make_shared<NetMonitorState>();
        // host and results are copied here because the next line moves them into the NetMonitor;
        // the copied pointer leaves both sides with one shared state.
        started.push_back({host, interval_ms, results, std::move(receiver)});
        return NetMonitor(std::move(host), interval_ms, std::move(results), std::move(sender));
    }

    bool fail = false;
    std::deque<StartedMonitor> started;
};

}  // namespace pexlor::overlay::testing
