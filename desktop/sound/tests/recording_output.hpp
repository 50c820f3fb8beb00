#pragma once
// An output for the tests: opens with a chosen format (or refuses), pulls a
// block of frames at a set pace on its own thread and keeps every sample.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/sound/sound_output.hpp"
#include "tests/support/build_path.hpp"

namespace pexlor::desktop::sound::testing {

class RecordingOutput final : public SoundOutputPort {
public:
    struct Options {
        OutputFormat format{48000, 2, SampleEncoding::float32};
        std::optional<std::string> refusal;  // set: the open fails with it
        std::size_t block_frames = 480;
        std::chrono::microseconds pace{200};  // per block: far faster than real time
    };
    explicit RecordingOutput(Options options) : options_(std::move(options)) {}
    ~RecordingOutput() override { stop(); }

    std::expected<OutputFormat, std::string> open_default_output(PullFrames pull) override {
        ++opens;
        // A slow device open makes concurrent first sounds really wait for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (options_.refusal) return std::unexpected(*options_.refusal);
        thread_ = std::thread([this, pull = std::move(pull)] {
            std::vector<float> block(options_.block_frames * options_.format.channels);
            while (!stopping_) {
                if (!paused_) {
                    pull(block);
                    std::lock_guard lock(mutex_);
                    samples_.insert(samples_.end(), block.begin(), block.end());
                }
                std::this_thread::sleep_for(options_.pace);
            }
        });
        return options_.format;
    }

    void close() override {
        ++closes;
        stop();
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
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

private:
    Options options_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;
    std::vector<float> samples_;
};

inline std::string fixture(const char* name) { return pexlor::testing::build_path(PEXLOR_SOUND_FIXTURES "/") + name; }

}  // namespace pexlor::desktop::sound::testing
