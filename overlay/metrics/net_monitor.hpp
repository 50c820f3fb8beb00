#pragma once
// The ping and packet-loss monitor: one echo request per interval on the
// pexlor-net thread, the figures of the last 20 results shared with the
// overlay thread behind one lock.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "system/common/channel.hpp"
#include "system/common/named_thread.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

inline constexpr std::size_t kPingWindow = 20;

struct PingSample {
    bool answered = false;
    float rtt_ms = 0.0f;  // 0 when unanswered
};

// The figures of one cycle (all but `target`): `probe_ready` is an open ICMP
// handle with a resolved address, `answered_total` counts since the start.
NetworkMetrics ping_results(const std::deque<PingSample>& window, std::uint64_t answered_total, bool connected,
                            bool probe_ready);

// Intervals are held to the status.pingIntervalMs bounds (core/store/setting_bounds.hpp);
// requests time out within 200..1000 ms.
std::uint32_t ping_interval_ms(std::uint32_t configured);
std::chrono::milliseconds ping_timeout(std::uint32_t interval_ms);

struct NetMonitorState {
    std::mutex lock;
    NetworkMetrics metrics;
};

using Ipv4Address = std::array<std::uint8_t, 4>;

// What one monitor thread needs of the system; one per thread, since the
// ICMP handle is the thread's own.
class PingProbe {
public:
    virtual ~PingProbe() = default;
    // InternetGetConnectedState; its flags are not used.
    virtual bool connected() = 0;
    // IcmpCreateFile; false leaves the probe unusable for its whole life.
    virtual bool open() = 0;
    // The resolver's first IPv4 address for the host; IPv6 ones are skipped.
    virtual std::optional<Ipv4Address> resolve_ipv4(const std::string& host) = 0;
    // One 32-byte echo; the round trip in ms, or none when unanswered.
    virtual std::optional<float> echo(const Ipv4Address& address, std::chrono::milliseconds timeout) = 0;
};

// Waits for a stop until the deadline; true when the monitor must end.
using NetWait = std::function<bool(std::chrono::steady_clock::time_point deadline)>;
using NetClock = std::function<std::chrono::steady_clock::time_point()>;

// The thread body: cycles until `wait` says stop.
void run_net_monitor(PingProbe& probe, const std::string& host, NetMonitorState& results, std::uint32_t interval_ms,
                     const NetClock& now, const NetWait& wait);

struct NetStop {};

// The overlay thread's handle. Destroying it tells the thread to stop and
// does not wait: a request may take up to a second.
class NetMonitor {
public:
    NetMonitor(std::string host, std::uint32_t interval_ms, std::shared_ptr<NetMonitorState> results,
               system::Sender<NetStop> stop = {}, std::optional<system::NamedThread> thread = std::nullopt);
    NetMonitor(NetMonitor&&) noexcept = default;
    NetMonitor& operator=(NetMonitor&& other) noexcept;  // the replaced one is told to stop
    ~NetMonitor();

    const std::string& host() const { return host_; }
    std::uint32_t interval_ms() const { return interval_ms_; }
    const std::shared_ptr<NetMonitorState>& results() const { return results_; }

private:
    system::Sender<NetStop> stop_;
    std::string host_;
    std::uint32_t interval_ms_;
    std::shared_ptr<NetMonitorState> results_;
    std::optional<system::NamedThread> thread_;  // never joined
};

class NetService {
public:
    virtual ~NetService() = default;
    virtual bool connected() = 0;
    virtual std::unique_ptr<PingProbe> make_probe() = 0;
    // Starts pexlor-net; the error is the thread creation's.
    virtual std::expected<NetMonitor, std::string> start_monitor(std::string host, std::uint32_t interval_ms);
};

}  // namespace pexlor::overlay
