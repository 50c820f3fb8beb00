#pragma once
// How much the output keeps queued on its stream, in device periods. A new
// voice waits behind the queue, so it is short; a device found with nothing
// queued ran dry (this thread was kept from it longer than the queue lasts)
// and played a gap, so the queue grows a period, up to the buffer. A machine
// that stalled once is not busy for ever: after each calm stretch without
// running dry the queue is a period shorter again, down to where it began.
// So a loading screen or a spike deepens it for as long as it lasts, a run of
// stalls once for each, and a quiet minute afterwards has it short again.
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace pexlor::desktop::sound {

// Device periods queued at first and at the least: enough that a refill a
// period late (a loaded machine) still finds sound queued, and no more. The
// output thread's audio scheduling keeps it from being later.
inline constexpr std::size_t kQueuedPeriods = 3;
// Calm long enough for a period less: seconds, so a machine still busy (a
// loading screen, a run of spikes) stalls again while the queue is still
// deep, and one busy all along pays a gap at most for each step down, which
// puts the period back; yet short enough that a queue the whole buffer deep
// (ten periods of 10 ms) is back at three within 35 s of its last gap.
inline constexpr std::chrono::seconds kCalmStretch{5};

class QueueDepthRule {
public:
    // The frames to keep queued at `now` (the device's clock) on a stream
    // with this period and buffer. Calm counts all the device's time since
    // the last dry event, with a stream open or not: with none open nothing
    // can run dry, and a machine whose sounds stopped for a minute is past
    // its stall, so the first sound after it starts behind a short queue. If
    // the machine is still busy, that stream runs dry and deepens again.
    std::size_t queued_frames(std::chrono::nanoseconds now, std::size_t period, std::size_t buffer) {
        settle(now);
        return std::min(buffer, periods_ * period);
    }
    // The device was found with nothing queued at `now`: a period deeper,
    // unless the whole buffer is queued already; the calm begins again.
    void ran_dry(std::chrono::nanoseconds now, std::size_t period, std::size_t buffer) {
        calm_since_ = now;
        if (periods_ * period < buffer) ++periods_;
    }

private:
    // A period less for each whole calm stretch, each counted from the one before.
    void settle(std::chrono::nanoseconds now) {
        if (periods_ <= kQueuedPeriods || now <= calm_since_) return;
        const auto stretches = static_cast<std::size_t>((now - calm_since_) / kCalmStretch);
        const std::size_t fewer = std::min(stretches, periods_ - kQueuedPeriods);
        periods_ -= fewer;
        calm_since_ += kCalmStretch * static_cast<long long>(fewer);
    }

    std::size_t periods_ = kQueuedPeriods;
    std::chrono::nanoseconds calm_since_{0};
};

}  // namespace pexlor::desktop::sound
