#pragma once
// When the output's stream runs: from a queued sound until a whole device
// buffer of silence has followed the last voice. A stream that renders
// silence costs the process a share of a core for as long as it runs, and a
// stream stopped sooner would cut the tail still queued in the device.
#include <cstddef>

namespace pexlor::desktop::sound {

class StreamRunRule {
public:
    explicit StreamRunRule(std::size_t buffer_frames) : buffer_frames_(buffer_frames) {}

    bool running() const { return running_; }
    // A sound was queued on the mixer.
    void sound_queued() {
        running_ = true;
        silent_frames_ = 0;
    }
    // The output filled `frames` frames; `sounding`: a voice was mixed into
    // them. Whether the stream keeps running.
    bool filled(std::size_t frames, bool sounding) {
        silent_frames_ = sounding ? 0 : silent_frames_ + frames;
        if (silent_frames_ >= buffer_frames_) running_ = false;
        return running_;
    }

private:
    const std::size_t buffer_frames_;
    std::size_t silent_frames_ = 0;
    bool running_ = false;
};

}  // namespace pexlor::desktop::sound
