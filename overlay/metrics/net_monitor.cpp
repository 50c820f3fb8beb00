/*
 * Measures ping, loss and jitter to one host on a thread of its own and hands the latest figures
 * to the overlay thread. start_monitor builds the probe, the stop channel and the shared state,
 * then spawns a body that runs run_net_monitor. Each cycle sends at most one echo, adds its sample
 * to a sliding window, has ping_results compute the figures anew and stores them under the lock.
 * The NetMonitor handle and the thread share ownership of that state, because the thread can
 * outlive the handle after a stop.
 */
#include "overlay/metrics/net_monitor.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/store/setting_bounds.hpp"

namespace pexlor::overlay {

namespace {

// With the connection state call failing, answers are the only sign of a link.
bool online(bool connected, std::uint64_t answered_total) { return connected || answered_total > 0; }

}  // namespace

NetworkMetrics ping_results(const std::deque<PingSample>& window, std::uint64_t answered_total, bool connected,
                            bool probe_ready) {
    NetworkMetrics r;
    if (!probe_ready) {
        // Without a handle or an address no request goes out, so ping, loss and jitter stay absent
        // instead of reading as total loss.
        r.icmpBlocked = true;
        r.online = online(connected, answered_total);
        return r;
    }
    // Connected, yet five requests and not one answer: the host or the path drops ICMP.
    if (connected && answered_total == 0 && window.size() >= 5) {
        // answered_total counts since the start, so a host that has answered once never lands
        // here; when it falls silent it shows as loss, up to 100 %.
        r.icmpBlocked = true;
        r.online = true;
        return r;
    }
    r.online = online(connected, answered_total);
    double sum = 0.0, change = 0.0;
    std::size_t answered = 0, changes = 0;
    std::optional<float> previous;
    for (const auto& sample : window) {
        // Unanswered samples neither enter the mean nor reset previous, so jitter compares the
        // answers on both sides of a gap. Round trips of 10, 14 and 12 ms give a ping of 12 and a
        // jitter of (4 + 2) / 2 = 3.
        if (!sample.answered) continue;
        ++answered;
        sum += sample.rtt_ms;
        if (previous) {
            change += std::abs(static_cast<double>(sample.rtt_ms) - *previous);
            ++changes;
        }
        previous = sample.rtt_ms;
    }
    if (answered > 0) r.pingMs = static_cast<float>(sum / static_cast<double>(answered));
    // With one or two samples a single lost request would read as 100 or 50 %, so loss waits for
    // the third; 1 unanswered of 20 gives 5 %.
    if (window.size() >= 3)
        r.lossPct = static_cast<float>(100.0 * static_cast<double>(window.size() - answered) /
                                       static_cast<double>(window.size()));
    if (changes > 0) r.jitterMs = static_cast<float>(change / static_cast<double>(changes));
    return r;
}

// The store holds the setting to the same row; a command sent around it is held here.
std::uint32_t ping_interval_ms(std::uint32_t configured) {
    return core::clamp_to_bounds(configured, core::setting_bounds_of("status.pingIntervalMs"));
}

std::chrono::milliseconds ping_timeout(std::uint32_t interval_ms) {
    // An interval of 500 gives 500 ms, 5000 gives 1000 and 100 gives 200.
    return std::chrono::milliseconds(std::clamp<std::uint32_t>(interval_ms, 200, 1000));
}

void run_net_monitor(PingProbe& probe, const std::string& host, NetMonitorState& results, std::uint32_t interval_ms,
                     const NetClock& now, const NetWait& wait) {
    const auto timeout = ping_timeout(interval_ms);
    const bool usable = probe.open();
    std::optional<Ipv4Address> address;
    std::uint64_t answered_total = 0;
    std::deque<PingSample> window;
    for (;;) {
        const auto start = now();
        const bool connected = probe.connected();
        // The name is tried again each cycle until it resolves, then the address is kept until the
        // loop ends. A cycle without an address still adds an unanswered sample.
        if (usable && !address) address = probe.resolve_ipv4(host);
        PingSample sample;
        if (usable && address) {
            if (const auto rtt = probe.echo(*address, timeout)) {
                sample = {true, *rtt};
                ++answered_total;
            }
        }
        window.push_back(sample);
        while (window.size() > kPingWindow) window.pop_front();
        auto figures = ping_results(window, answered_total, connected, usable && address.has_value());
        figures.target = host;
        {
            // Held only for the move: the probing is done by now, so a reader never waits here for
            // a network request.
            std::lock_guard guard(results.lock);
            results.metrics = std::move(figures);
        }
        // The deadline counts from the cycle's start, so the echo's time is not added to the
        // interval: 1000 ms with an echo of 300 leaves a wait of 700.
        if (wait(start + std::chrono::milliseconds(interval_ms))) return;
    }
}

NetMonitor::NetMonitor(std::string host, std::uint32_t interval_ms, std::shared_ptr<NetMonitorState> results,
                       system::Sender<NetStop> stop, std::optional<system::NamedThread> thread)
    : stop_(std::move(stop)),
      host_(std::move(host)),
      interval_ms_(interval_ms),
      results_(std::move(results)),
      thread_(std::move(thread)) {}

NetMonitor& NetMonitor::operator=(NetMonitor&& other) noexcept {
    if (this == &other) return *this;
    // Sent before stop_ is replaced, while it still reaches the old thread.
    stop_.send(NetStop{});
    stop_ = std::move(other.stop_);
    host_ = std::move(other.host_);
    interval_ms_ = other.interval_ms_;
    results_ = std::move(other.results_);
    thread_ = std::move(other.thread_);
    return *this;
}

NetMonitor::~NetMonitor() { stop_.send(NetStop{}); }  // a moved-from sender sends nothing

std::expected<NetMonitor, std::string> NetService::start_monitor(std::string host, std::uint32_t interval_ms) {
    auto results = std::make_shared<NetMonitorState>();
    // Filled in before the thread exists, so no lock is needed and a reader finds a target and a
    // link state before the first cycle ends.
    results->metrics.target = host;
    results->metrics.online = connected();
    auto [stop, stopped] = system::make_channel<NetStop>();
    // std::function copies its target: what only one thread may own is shared.
    struct Owned {
        std::unique_ptr<PingProbe> probe;
        system::Receiver<NetStop> stopped;
    };
    auto owned = std::make_shared<Owned>(Owned{make_probe(), std::move(stopped)});
    auto body = [owned, host, results, interval_ms] {
        const auto wait = [&](std::chrono::steady_clock::time_point deadline) {
            if (owned->stopped.recv_until(deadline)) return true;
            // Back before the deadline without a message: every sender is gone.
            return std::chrono::steady_clock::now() < deadline;
        };
        run_net_monitor(*owned->probe, host, *results, interval_ms, [] { return std::chrono::steady_clock::now(); },
                        wait);
    };
    auto thread = system::NamedThread::spawn("pexlor-net", system::kDefaultThreadStack, std::move(body));
    if (!thread) return std::unexpected(std::move(thread.error()));
    return NetMonitor(std::move(host), interval_ms, std::move(results), std::move(stop), std::move(*thread));
}

}  // namespace pexlor::overlay
