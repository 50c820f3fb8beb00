#pragma once
// The bridge thread's wake channel and the wait that starts each pass.
#include <chrono>
#include <memory>
#include <utility>

#include "desktop/shell/shell_ports.hpp"
#include "system/common/channel.hpp"
#include "overlay/messages/overlay_messages.hpp"

namespace pexlor::desktop {

struct Wake {};
using WakeSender = system::Sender<Wake>;
using WakeReceiver = system::Receiver<Wake>;

// One wake value; a closed channel is ignored. Never blocks.
void notify_bridge(const WakeSender& sender);
// The `OverlayNotify` the overlay engine and the tray share: `notify_bridge` on `sender`.
overlay::OverlayNotify bridge_notify_callback(WakeSender sender);

// The Shell's own wake, for a newly scheduled save: the bridge sleeps until
// its next timed work, so without it a save would wait for the next other
// wake. Made only from the channel's sender, never empty by default, so a
// Shell cannot be built without one.
class BridgeWake {
public:
    explicit BridgeWake(WakeSender sender) : sender_(std::move(sender)) {}
    void operator()() const { notify_bridge(sender_); }

private:
    WakeSender sender_;
};

// How a pass waits on the channel, on the same clock as the Shell's deadlines.
class WakeWaiter {
public:
    virtual ~WakeWaiter() = default;
    // Returns once a value is queued or `deadline` is reached. It may take
    // values off; the caller drains the rest anyway.
    virtual void wait_for_wake(WakeReceiver& wake, Instant deadline) = 0;
};

// On steady_clock. Once every sender has gone it sleeps until the deadline,
// so passes keep their pace instead of running back to back.
std::shared_ptr<WakeWaiter> steady_wake_waiter();

// Step one of a pass: waits for a wake or `deadline` (the pass's next timed
// work), then takes every queued value. An idle program sleeps until then.
void wait_and_drain(WakeReceiver& wake, WakeWaiter& waiter, Instant deadline);

}  // namespace pexlor::desktop
