#pragma once
// When the output's stream runs: from a queued sound until `linger` frames of
// silence have followed the last voice. A stream that renders silence costs
// the process a share of a core for as long as it runs, so it stops; it
// lingers a little first, so a burst of sounds shares one stream, and never
// less than a device buffer, which would cut the tail still queued there.
#include <cstddef>

namespace pexlor::desktop::sound {

class StreamRunRule {
public:
    explicit StreamRunRule(std::size_t linger_frames) : linger_frames_(linger_frames) {}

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
        if (silent_frames_ >= linger_frames_) running_ = false;
        return running_;
    }

private:
    const std::size_t linger_frames_;
    std::size_t silent_frames_ = 0;
    bool running_ = false;
};

}  // namespace pexlor::desktop::sound
