#pragma once
// The one mixer of the process's output. Each playing sound is a Voice: its
// sound thread decodes into the voice's small buffer, and the output's thread
// pulls every voice through its gain, a linear resampler to the output rate
// and a channel mapping, sums them in float and clamps the sum to [-1, 1]
// before the output turns it into the device's samples. A voice that has
// been pulled to its end is played once the device has played past it.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "desktop/sound/sound_output.hpp"

namespace pexlor::desktop::sound {

// Sounds beyond this many at once are dropped: a held hotkey repeats.
inline constexpr std::size_t kMaxVoices = 16;
// Frames a voice buffers ahead of the output.
inline constexpr std::size_t kVoiceBufferFrames = 4096;

// Where a mono or stereo voice goes in the output's frame, by the stream's
// channel mask: to front left and right, so a surround device's centre and
// LFE stay silent and a mono sound is no louder there than a stereo one.
// Without both fronts in the mask, channels 0 and 1 (WAVE's own order).
struct SpeakerMap {
    std::uint16_t channels = 2;
    std::size_t left = 0, right = 1;  // the same channel on a mono output

    static SpeakerMap of(const OutputFormat& format);
};

class Voice {
public:
    Voice(std::uint32_t sample_rate, std::uint16_t channels, float gain,
          std::size_t buffer_frames = kVoiceBufferFrames);

    // Sound thread: appends whole frames, waiting while the buffer is full.
    void push(std::span<const float> interleaved);
    // Sound thread: nothing more will come.
    void finish();
    // Sound thread: until the output has played the last frame.
    void wait_until_played();

    // Output thread: adds this voice's next out.size()/map.channels frames
    // into `out`; false once the voice has been pulled to its end.
    bool mix_into(std::span<float> out, const SpeakerMap& map, std::uint32_t out_rate);
    // Output thread: the device has played the last frame (or never will).
    void mark_played();
    // Its sound thread is behind: more is to come and the buffer has room.
    bool behind();

private:
    bool next_frame(std::span<float> frame);  // from the buffer; lock held

    const std::uint32_t rate_;
    const std::uint16_t channels_;
    const float gain_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> ring_;
    std::size_t head_ = 0;   // first buffered sample
    std::size_t count_ = 0;  // buffered samples
    bool finished_ = false;
    bool pulled_ = false;  // to its end
    bool played_ = false;

    // The resampler: frames a (at 0) and b (at 1), position t in [0, 1).
    std::vector<float> a_, b_;
    int loaded_ = 0;
    bool tail_ = false;  // the silent frame after the last one was added
    double t_ = 0.0;
};

class Mixer {
public:
    // False when kMaxVoices voices are playing.
    bool add(std::shared_ptr<Voice> voice);
    // Fills `out` (whole frames of the stream's format) with the mix of every
    // voice; false when no voice was playing or waiting to be heard, so `out`
    // is silence. `unplayed`: as PullFrames says. The format is the stream's,
    // so it may change between calls (after an `unplayed` of 0).
    bool mix(std::span<float> out, const OutputFormat& format, std::size_t unplayed);
    // Voices playing or pulled to their end and not yet heard.
    std::size_t voice_count();
    // Voices whose sound thread has not caught up with the output.
    std::size_t voices_behind();

private:
    struct Ending {
        std::shared_ptr<Voice> voice;
        std::uint64_t end;  // on the count of frames pulled
    };
    std::mutex mutex_;
    std::vector<std::shared_ptr<Voice>> voices_;
    std::vector<Ending> ending_;
    std::uint64_t pulled_ = 0;
};

}  // namespace pexlor::desktop::sound
