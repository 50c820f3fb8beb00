#include "desktop/shell/bridge_wake.hpp"

#include <thread>
#include <utility>

namespace pexlor::desktop {

namespace {

class SteadyWakeWaiter final : public WakeWaiter {
public:
    void wait_for_wake(WakeReceiver& wake, Instant deadline) override {
        if (wake.recv_until(deadline)) return;
        // Nothing came: the deadline passed, or no sender is left and the
        // receiver no longer waits at all. mingw's sleep can end a little
        // early, so sleep until the clock agrees.
        while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
    }
};

}  // namespace

void notify_bridge(const WakeSender& sender) { (void)sender.send(Wake{}); }

overlay::OverlayNotify bridge_notify_callback(WakeSender sender) {
    return std::make_shared<const std::function<void()>>([sender = std::move(sender)] { notify_bridge(sender); });
}

std::shared_ptr<WakeWaiter> steady_wake_waiter() { return std::make_shared<SteadyWakeWaiter>(); }

void wait_and_drain(WakeReceiver& wake, WakeWaiter& waiter, Instant deadline) {
    waiter.wait_for_wake(wake, deadline);
    while (wake.try_recv()) {
    }
}

}  // namespace pexlor::desktop
