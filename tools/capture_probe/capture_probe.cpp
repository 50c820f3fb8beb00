/*
 * Starts the system's loopback capture on its own thread with a callback that counts frames,
 * sleeps for the given time, then stops and joins the thread. Both sides share the slots, and the
 * result copies them on either side of the stop.
 */
#include "tools/capture_probe/capture_probe.hpp"

#include <atomic>
#include <thread>

#include "desktop/audio/capture_thread.hpp"
#include "desktop/audio/loopback_source.hpp"

namespace pexlor::tools {

std::expected<CaptureProbe, std::string> run_capture_probe(std::chrono::milliseconds duration) {
    using namespace desktop;
    auto parts = audio::system_capture_parts();
    const audio::CaptureSlots slots{std::make_shared<std::atomic<bool>>(false),
                                    std::make_shared<Guarded<overlay::AudioFrame>>(lock_rank::audio_frame),
                                    std::make_shared<Guarded<CaptureStatus>>(lock_rank::capture_status),
                                    std::make_shared<Guarded<std::optional<FrameCallback>>>(lock_rank::frame_callback)};
    auto frames = std::make_shared<std::atomic<std::uint64_t>>(0);
    *slots.callback->lock() =
        std::make_shared<const std::function<void(overlay::AudioFrame)>>([frames](overlay::AudioFrame) { ++*frames; });

    // The lambda copies parts and slots, so the thread holds its own references; the source is
    // opened on the capture thread.
    auto thread = parts.spawn("pexlor-audio", system::kDefaultThreadStack, [parts, slots] {
        const auto source = parts.open_source();
        audio::audio_capture_thread(*source, *parts.clock, slots);
    });
    if (!thread) return std::unexpected(thread.error());
    std::this_thread::sleep_for(duration);

    CaptureProbe probe;
    // Copied before the stop flag is set, because the stopping thread may still rewrite the
    // status.
    probe.status = *slots.status->lock();
    const auto stop_at = std::chrono::steady_clock::now();
    slots.stop->store(true);
    thread->join();
    probe.stop_time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop_at);
    // Read after the join, so no later callback is missed.
    probe.frames = frames->load();
    probe.stopped = *slots.status->lock();
    probe.latest = *slots.frame->lock();
    return probe;
}

}  // namespace pexlor::tools
