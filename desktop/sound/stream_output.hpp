#pragma once
// The process's output over a render device port. Its thread opens a stream
// on the default endpoint for each run of sounds, the first included, keeps a
// few device periods queued while the run rule says so and then releases the
// stream, so the next sound finds whichever device is the default then, in
// its format then. A stream that fails, or no device to open, drops out: the
// voices still playing are pulled in real time into nothing, so no sound
// thread waits on a device that is gone, and the next sound opens anew.
#include <chrono>
#include <memory>
#include <optional>

#include "desktop/sound/render_device.hpp"
#include "desktop/sound/sound_output.hpp"
#include "system/common/named_thread.hpp"

namespace pexlor::desktop::sound {

// How long a stream renders silence after the last voice before it stops.
inline constexpr std::chrono::milliseconds kStreamLinger{1000};

class StreamOutput final : public SoundOutputPort {
public:
    explicit StreamOutput(std::unique_ptr<RenderDevicePort> device, std::chrono::milliseconds linger = kStreamLinger);
    ~StreamOutput() override;

    // Starts the thread; its first stream opens at the first sound.
    std::expected<void, std::string> open_default_output(PullFrames pull) override;
    void wake() override;
    void close() override;

private:
    std::unique_ptr<RenderDevicePort> device_;
    const std::chrono::milliseconds linger_;
    std::optional<system::NamedThread> thread_;
};

}  // namespace pexlor::desktop::sound
