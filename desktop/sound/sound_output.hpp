#pragma once
// The port to the system's playback output: open the default output, then
// let it pull mixed frames on its own thread until it is closed. The output
// renders only while there is something to hear (stream_run_rule.hpp): it
// stops after a sound and is woken by the next one, which may find another
// device in another format (stream_output.hpp).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace pexlor::desktop::sound {

enum class SampleEncoding { float32, pcm16, pcm24, pcm32 };

struct OutputFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleEncoding encoding = SampleEncoding::float32;
    // Which speaker each channel feeds (WAVE's SPEAKER_* bits, channels in
    // the order of their bits); 0 when the device does not say.
    std::uint32_t channel_mask = 0;

    std::size_t sample_bytes() const;
};

// Fills the interleaved float frames it is given (full scale at +-1) in the
// stream's format; false when no sound was playing, so the frames are silence.
// `unplayed`: of the frames pulled before, how many the device has not yet
// played, so a sound counts as played only once it has been heard. An empty
// span only says that; `unplayed` 0 says everything pulled has played (or
// never will, the device having gone).
using PullFrames = std::function<bool(std::span<float> out, const OutputFormat&, std::size_t unplayed)>;

class SoundOutputPort {
public:
    virtual ~SoundOutputPort() = default;
    // Starts the output, or the system's reason it cannot run at all. A device
    // is found for each run of sounds, so none being there now is no failure
    // here. On success `pull` is called from the output's thread from then on.
    virtual std::expected<void, std::string> open_default_output(PullFrames pull) = 0;
    // A sound was queued on the mixer: a stopped output starts again, its
    // first pull taking the sound from its first frame. Any thread; nothing
    // when the output is not open.
    virtual void wake() = 0;
    // Ends the output's thread, its stream released after what it holds has
    // played, and waits for it; does nothing when nothing is open. The process must not end with the stream
    // open: the system's audio teardown at exit races the stream's own threads.
    virtual void close() = 0;
};

// Samples already clamped to [-1, 1] into the device's encoding; integer
// samples are scaled and rounded, so full scale never wraps.
void encode_samples(std::span<const float> samples, SampleEncoding encoding, std::span<std::uint8_t> out);

}  // namespace pexlor::desktop::sound
