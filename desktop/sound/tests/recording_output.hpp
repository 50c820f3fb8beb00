#pragma once
// An output for the tests: opens with a chosen format (after the refusals
// planned for its first opens), pulls a
// block of frames at a set pace on its own thread while the run rule says
// its stream runs, as the system output does, and keeps every sample.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include "desktop/sound/sound_output.hpp"
#include "desktop/sound/stream_run_rule.hpp"
#include "tests/support/build_path.hpp"

namespace pexlor::desktop::sound::testing {

class RecordingOutput final : public SoundOutputPort {
public:
    struct Options {
        OutputFormat format{48000, 2, SampleEncoding::float32};
        std::deque<std::string> refusals;  // each open takes the next; then it opens
        std::size_t block_frames = 480;
        std::chrono::microseconds pace{200};  // per block: far faster than real time
        std::size_t buffer_frames = 1920;      // the silence that ends a run
    };
    explicit RecordingOutput(Options options) : options_(std::move(options)) {}
    ~RecordingOutput() override { stop(); }

    std::expected<void, std::string> open_default_output(PullFrames pull) override {
        ++opens;
        // A slow device open makes concurrent first sounds really wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!options_.refusals.empty()) {
            std::string refusal = std::move(options_.refusals.front());
            options_.refusals.pop_front();
            return std::unexpected(refusal);
        }
        thread_ = std::thread([this, pull = std::move(pull)] {
            std::vector<float> block(options_.block_frames * options_.format.channels);
            StreamRunRule rule(options_.buffer_frames);
            while (!stopping_) {
                {
                    std::unique_lock lock(wake_mutex_);
                    if (!rule.running()) woken_.wait(lock, [&] { return woke_ || stopping_; });
                    if (stopping_) break;
                    if (std::exchange(woke_, false)) rule.sound_queued();
                }
                running_ = true;
                if (!paused_) {
                    // What it pulls counts as played at once.
                    const bool sounding = pull(block, options_.format, 0);
                    ++pulls;
                    {
                        std::lock_guard lock(mutex_);
                        samples_.insert(samples_.end(), block.begin(), block.end());
                    }
                    running_ = rule.filled(options_.block_frames, sounding);
                }
                std::this_thread::sleep_for(options_.pace);
            }
        });
        return {};
    }

    void wake() override {
        std::lock_guard lock(wake_mutex_);
        woke_ = true;
        woken_.notify_one();
    }
    void close() override {
        ++closes;
        stop();
    }
    void stop() {
        {
            std::lock_guard lock(wake_mutex_);
            stopping_ = true;
            woken_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }
    // The stream renders: a sound was queued and its silence has not yet run out.
    bool running() const { return running_; }
    // The pulling thread has ended (or never started).
    bool pulling() const { return thread_.joinable() && !stopping_; }
    void pause(bool paused) { paused_ = paused; }
    std::vector<float> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        samples_.clear();
    }

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> pulls{0};

private:
    Options options_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> running_{false};
    std::mutex wake_mutex_;
    std::condition_variable woken_;
    bool woke_ = false;
    std::mutex mutex_;
    std::vector<float> samples_;
};

inline std::string fixture(const char* name) { return pexlor::testing::build_path(PEXLOR_SOUND_FIXTURES "/") + name; }

}  // namespace pexlor::desktop::sound::testing
