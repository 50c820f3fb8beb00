/*
 * Carries samples from the sound threads to the output's buffer. A sound thread calls push, then
 * finish, then wait_until_played; the output thread calls Mixer::mix, which adds each voice
 * through mix_into. A voice pulled to its end moves from voices_ to ending_ with a frame count,
 * and is marked played once the device passes that count. Locks are taken mixer first, then voice.
 */
#include "desktop/sound/mixer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pexlor::desktop::sound {
namespace {

constexpr std::uint32_t kFrontLeft = 0x1, kFrontRight = 0x2;

// The channel a speaker's bit feeds: its place among the mask's bits.
std::size_t channel_of(std::uint32_t mask, std::uint32_t speaker) {
    // speaker is a single bit, so speaker - 1 covers the bits below it. For mask 0x3 and front
    // right 0x2, 0x3 & 0x1 has one bit set: channel 1.
    return static_cast<std::size_t>(std::popcount(mask & (speaker - 1)));
}

}  // namespace

SpeakerMap SpeakerMap::of(const OutputFormat& format) {
    SpeakerMap map{format.channels, 0, 0};
    if (format.channels < 2) return map;
    const std::uint32_t mask = format.channel_mask;
    const std::size_t left = channel_of(mask, kFrontLeft), right = channel_of(mask, kFrontRight);
    const bool fronts = (mask & kFrontLeft) && (mask & kFrontRight) && right < format.channels;
    map.left = fronts ? left : 0;
    map.right = fronts ? right : 1;
    return map;
}

Voice::Voice(std::uint32_t sample_rate, std::uint16_t channels, float gain, std::size_t buffer_frames)
    : rate_(sample_rate),
      channels_(channels),
      gain_(gain),
      ring_(buffer_frames * channels),
      a_(channels),
      b_(channels) {}

void Voice::push(std::span<const float> interleaved) {
    std::unique_lock lock(mutex_);
    std::size_t at = 0;
    while (at < interleaved.size()) {
        // Waking on played_ as well keeps the sound thread from hanging on a voice the output has
        // given up; the rest of its samples are dropped.
        changed_.wait(lock, [&] { return count_ < ring_.size() || played_; });
        if (played_) return;
        // Input longer than the ring goes in piece by piece, as room appears.
        const std::size_t room = std::min(ring_.size() - count_, interleaved.size() - at);
        for (std::size_t i = 0; i < room; ++i) {
            const float s = interleaved[at + i];
            // A NaN or an infinity from a float file would poison the whole sum.
            ring_[(head_ + count_ + i) % ring_.size()] = std::isfinite(s) ? s : 0.0f;
        }
        count_ += room;
        at += room;
    }
}

void Voice::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
}

void Voice::wait_until_played() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return played_; });
}

void Voice::mark_played() {
    std::lock_guard lock(mutex_);
    played_ = true;
    changed_.notify_all();
}

bool Voice::behind() {
    std::lock_guard lock(mutex_);
    return !finished_ && count_ < ring_.size();
}

bool Voice::next_frame(std::span<float> frame) {
    // Takes whole frames only, so channels cannot slip out of step.
    if (count_ < channels_) return false;
    for (std::size_t c = 0; c < channels_; ++c) frame[c] = ring_[(head_ + c) % ring_.size()];
    head_ = (head_ + channels_) % ring_.size();
    count_ -= channels_;
    return true;
}

bool Voice::mix_into(std::span<float> out, const SpeakerMap& map, std::uint32_t out_rate) {
    std::lock_guard lock(mutex_);
    if (pulled_) return false;
    const std::size_t out_channels = map.channels;
    // Source frames per output frame: 22050 Hz into 44100 Hz gives 0.5.
    const double step = static_cast<double>(rate_) / out_rate;
    const std::size_t frames = out.size() / out_channels;
    const std::size_t before = count_;
    for (std::size_t f = 0; f < frames; ++f) {
        // Load frames until the position lies between a and b.
        for (;;) {
            while (loaded_ < 2) {
                std::span<float> into = loaded_ == 0 ? std::span(a_) : std::span(b_);
                if (next_frame(into)) {
                    ++loaded_;
                    continue;
                }
                if (!finished_) {  // the sound thread is behind: silence until it catches up
                    // loaded_ and t_ are kept, so the next call resumes at this point. The notify
                    // wakes a push waiting for the room just made.
                    if (count_ != before) changed_.notify_all();
                    return true;
                }
                // Either no frame was ever loaded, or the silent tail has already been used.
                // Otherwise the last real frame is in a_, and the zeros put in b_ below let it
                // fade out instead of being cut off.
                if (loaded_ == 0 || tail_) {
                    pulled_ = true;
                    changed_.notify_all();
                    return false;
                }
                std::fill(b_.begin(), b_.end(), 0.0f);
                tail_ = true;
                loaded_ = 2;
            }
            if (t_ < 1.0) break;
            // A step above 1 can pass several frames: t_ of 2.3 goes round twice and leaves 0.3.
            t_ -= 1.0;
            std::swap(a_, b_);
            loaded_ = 1;
        }
        const float t = static_cast<float>(t_);
        float* frame = &out[f * out_channels];
        auto sample = [&](std::size_t c) { return (a_[c] + (b_[c] - a_[c]) * t) * gain_; };
        if (out_channels == 1) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels_; ++c) sum += sample(c);
            // Averaged, so a stereo voice at full scale does not exceed full scale on a mono
            // output.
            frame[0] += sum / static_cast<float>(channels_);
        } else if (channels_ == 1) {
            const float s = sample(0);
            frame[map.left] += s;
            frame[map.right] += s;
        } else if (channels_ == out_channels && channels_ > 2) {
            // A surround file on a device of as many channels: as it was made.
            for (std::size_t c = 0; c < out_channels; ++c) frame[c] += sample(c);
        } else {
            // Stereo voices land here, and so do voices of more channels on a device with another
            // count: only their first two channels are heard.
            frame[map.left] += sample(0);
            frame[map.right] += sample(1);
        }
        t_ += step;
    }
    if (count_ != before) changed_.notify_all();
    return true;
}

bool Mixer::add(std::shared_ptr<Voice> voice) {
    std::lock_guard lock(mutex_);
    // Voices waiting to be heard still take up a place.
    if (voices_.size() + ending_.size() >= kMaxVoices) return false;
    voices_.push_back(std::move(voice));
    return true;
}

std::size_t Mixer::voice_count() {
    std::lock_guard lock(mutex_);
    return voices_.size() + ending_.size();
}

std::size_t Mixer::voices_behind() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(voices_, [](const auto& voice) { return voice->behind(); }));
}

bool Mixer::mix(std::span<float> out, const OutputFormat& format, std::size_t unplayed) {
    // Voices add to what is there, so the block must start at zero.
    std::fill(out.begin(), out.end(), 0.0f);
    const SpeakerMap map = SpeakerMap::of(format);
    const std::size_t frames = out.size() / std::max<std::size_t>(map.channels, 1);
    bool sounding = false;
    {
        std::lock_guard lock(mutex_);
        // With 4800 frames pulled and 480 unplayed, 4320 have been heard, and a voice ending at
        // 4320 is done. The min stops the count going below zero.
        const std::uint64_t played = pulled_ - std::min<std::uint64_t>(unplayed, pulled_);
        std::erase_if(ending_, [&](const Ending& ending) {
            if (ending.end > played) return false;
            ending.voice->mark_played();
            return true;
        });
        // Taken before the voices are mixed, so the block in which the last voice ends still
        // counts as sounding.
        sounding = !voices_.empty() || !ending_.empty();
        pulled_ += frames;
        // Ended somewhere in this block: heard once all of it has played.
        std::erase_if(voices_, [&](std::shared_ptr<Voice>& voice) {
            if (voice->mix_into(out, map, format.sample_rate)) return false;
            ending_.push_back({std::move(voice), pulled_});
            return true;
        });
    }
    // Done outside the lock, as only the caller's buffer is touched.
    for (float& s : out) s = std::fmin(std::fmax(s, -1.0f), 1.0f);
    return sounding;
}

}  // namespace pexlor::desktop::sound
