/*
 * Supplies the clock for real capture threads: steady time, unaffected by changes to the system's
 * date, and sleeps that block only the calling thread.
 */
#include "desktop/audio/loopback_source.hpp"

#include <thread>

namespace pexlor::desktop::audio {
namespace {

class SteadyCaptureClock final : public CaptureClock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

std::shared_ptr<CaptureClock> steady_capture_clock() { return std::make_shared<SteadyCaptureClock>(); }

}  // namespace pexlor::desktop::audio
