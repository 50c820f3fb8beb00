#pragma once
// The one mixer of the process's output. Each playing sound is a Voice: its
// sound thread decodes into the voice's small buffer, and the output's thread
// pulls every voice through its gain, a linear resampler to the output rate
// and a channel mapping, sums them in float and clamps the sum to [-1, 1]
// before the output turns it into the device's samples.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace pexlor::desktop::sound {

// Sounds beyond this many at once are dropped: a held hotkey repeats.
inline constexpr std::size_t kMaxVoices = 16;
// Frames a voice buffers ahead of the output.
inline constexpr std::size_t kVoiceBufferFrames = 4096;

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

    // Output thread: adds this voice's next out.size()/out_channels frames
    // into `out`; false once the voice has played to its end.
    bool mix_into(std::span<float> out, std::uint16_t out_channels, std::uint32_t out_rate);

private:
    bool next_frame(std::span<float> frame);  // from the buffer; lock held
    void mark_played();                      // lock held

    const std::uint32_t rate_;
    const std::uint16_t channels_;
    const float gain_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> ring_;
    std::size_t head_ = 0;   // first buffered sample
    std::size_t count_ = 0;  // buffered samples
    bool finished_ = false;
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
    // Fills `out` (whole frames of `channels` at `rate`) with the mix of
    // every voice; false when no voice was playing, so `out` is silence.
    // The format is the stream's, so it may change between calls.
    bool mix(std::span<float> out, std::uint16_t channels, std::uint32_t rate);
    std::size_t voice_count();

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Voice>> voices_;
};

}  // namespace pexlor::desktop::sound
