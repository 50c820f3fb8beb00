#pragma once
// The port below the output's thread: the system's default render endpoint,
// opened anew for each run of the stream, and the stream opened on it.
// Every call but wake() and stop() comes from the output's thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "desktop/sound/sound_output.hpp"

namespace pexlor::desktop::sound {

// `failed`: the wait itself failed (the system refused it), which tells
// nothing of a stop or a wake.
enum class Woke { stop, wake, device, timeout, failed };

inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

class RenderStreamPort {
public:
    virtual ~RenderStreamPort() = default;
    // The endpoint's mix format at the time the stream was opened.
    virtual OutputFormat format() const = 0;
    virtual std::size_t buffer_frames() const = 0;
    virtual std::size_t period_frames() const = 0;
    // Frames written and not yet taken by the system's mixing.
    virtual std::expected<std::size_t, std::string> padding() = 0;
    // Frames the device has played since the start, by its clock: past the
    // padding by what the system still holds on the way to the speaker.
    virtual std::expected<std::uint64_t, std::string> played_frames() = 0;
    // Appends whole interleaved frames (clamped to [-1, 1]) behind those queued.
    virtual std::expected<void, std::string> write(std::span<const float> frames) = 0;
    virtual std::expected<void, std::string> start() = 0;
    // Until the device asks for frames, a wake, the stop or the timeout.
    virtual Woke wait(std::chrono::milliseconds timeout) = 0;
    // Until the device asks for frames or the timeout; neither a wake nor
    // the stop ends it (the stop's queue still plays).
    virtual Woke wait_for_device(std::chrono::milliseconds timeout) = 0;
};

class RenderDevicePort {
public:
    virtual ~RenderDevicePort() = default;
    // On the output's thread before anything else; what it returns is
    // released as that thread ends, after every stream.
    virtual std::expected<std::shared_ptr<void>, std::string> enter_thread() = 0;
    // Then: the system's scheduling for audio threads, so a short queue is
    // refilled on time under load; reverted as the thread ends. A failure
    // leaves the thread as it was.
    virtual std::expected<void, std::string> schedule_as_audio() = 0;
    // The default endpoint as it is now, in its mix format as it is now.
    virtual std::expected<std::unique_ptr<RenderStreamPort>, std::string> open_default() = 0;
    // With no stream open: until a wake, the stop or the timeout.
    virtual Woke wait(std::chrono::milliseconds timeout) = 0;
    // The output's clock, which paces a stream that has gone.
    virtual std::chrono::nanoseconds now() = 0;
    // Any thread. A wake is kept until a wait takes it; the stop stays.
    virtual void wake() = 0;
    virtual void stop() = 0;
};

}  // namespace pexlor::desktop::sound
