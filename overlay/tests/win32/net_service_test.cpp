// The ping monitor's system calls under Wine, towards loopback only.
#include <gtest/gtest.h>

#include <thread>

#include "overlay/metrics/win32/net_service.hpp"

namespace pexlor::overlay::win32 {
namespace net_service_test {
namespace {

using namespace std::chrono_literals;

// The first test makes a single echo by hand: open the probe, resolve the address, then send. The
// second lets the monitor thread do the same work and reads the figures it publishes in a shared,
// locked result.
TEST(NetService, EchoesToLoopbackAnswer) {
    auto service = make_net_service();
    auto probe = service->make_probe();
    ASSERT_TRUE(probe->open());
    const auto address = probe->resolve_ipv4("127.0.0.1");
    ASSERT_EQ(address, (Ipv4Address{127, 0, 0, 1}));
    const auto rtt = probe->echo(*address, 500ms);
    ASSERT_TRUE(rtt);
    EXPECT_GE(*rtt, 0.0f);
}

TEST(NetService, MonitorThreadPublishesLoopbackFigures) {
    auto service = make_net_service();
    auto monitor = service->start_monitor("127.0.0.1", 500);
    ASSERT_TRUE(monitor) << monitor.error();
    NetworkMetrics seen;
    // At most 100 waits of 50 ms, about five seconds, so a monitor that never publishes a loss
    // figure fails the checks below instead of hanging.
    for (int i = 0; i < 100; ++i) {  // three cycles, at 500 ms, give a loss figure
        {
            // The monitor thread writes these figures, so they are copied under the lock, which is
            // released before the sleep to let it publish again.
            std::lock_guard guard(monitor->results()->lock);
            seen = monitor->results()->metrics;
        }
        if (seen.lossPct) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(seen.target, "127.0.0.1");
    EXPECT_TRUE(seen.online);
    EXPECT_TRUE(seen.pingMs);
    EXPECT_EQ(seen.lossPct, 0.0f);
    EXPECT_FALSE(seen.icmpBlocked);
}

}  // namespace
}  // namespace net_service_test
}  // namespace pexlor::overlay::win32
