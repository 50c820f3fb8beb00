#pragma once
// A render device for the tests, on a clock of its own: every wait moves the
// clock on by a device period (or by the wait's timeout), and the device
// plays a period of what was written per period. The clock moves only when
// the gate the test sets lets it (by default always): a test whose sound
// threads must keep ahead of the device waits for them there, never on the
// machine's clock. Each open takes the next planned answer: a stream in a
// format, which may fail at a chosen call or run dry, or a refusal. Every
// stream's samples are kept, how many of its frames played and how many were
// queued.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/sound/render_device.hpp"

namespace pexlor::desktop::sound::testing {

struct StreamPlan {
    enum class Fails { never, padding, write, start, wait };
    OutputFormat format{48000, 2, SampleEncoding::float32};
    Fails fails = Fails::never;
    std::size_t fails_after_frames = 0;  // played (padding, wait) or written (write)
    std::size_t buffer_frames = 4800;
    std::size_t period_frames = 480;
    // For each, in rising order: once that many frames have played, one
    // period's tick plays everything queued, as a device does whose writer
    // was kept away. A mark repeated runs dry on the ticks that follow.
    std::vector<std::size_t> runs_dry_at_frames;
};

class FakeRenderDevice final : public RenderDevicePort {
public:
    // The last answer stands for every later open.
    explicit FakeRenderDevice(std::deque<std::expected<StreamPlan, std::string>> plans) : plans_(std::move(plans)) {}

    struct Written {
        OutputFormat format;
        std::vector<float> samples;
        std::size_t played = 0;  // frames
        std::size_t most_queued = 0;  // frames written and not yet played, at the most
        std::size_t last_queued = 0;  // the same after the last write
    };

    // Called before each move of the clock, on the output's thread; the
    // clock moves once it answers true (or the output is stopping).
    void set_gate(std::function<bool()> gate) {
        std::lock_guard lock(mutex_);
        gate_ = std::move(gate);
    }
    // What schedule_as_audio answers.
    void refuse_scheduling(std::string why) {
        std::lock_guard lock(mutex_);
        scheduling_refused_ = std::move(why);
    }

    std::expected<std::shared_ptr<void>, std::string> enter_thread() override { return std::make_shared<int>(0); }
    std::expected<void, std::string> schedule_as_audio() override {
        std::lock_guard lock(mutex_);
        if (scheduling_refused_) return std::unexpected(*scheduling_refused_);
        return {};
    }

    std::expected<std::unique_ptr<RenderStreamPort>, std::string> open_default() override {
        std::lock_guard lock(mutex_);
        ++opens;
        auto plan = plans_.front();
        if (plans_.size() > 1) plans_.pop_front();
        if (!plan) return std::unexpected(plan.error());
        streams_.push_back({plan->format, {}});
        return std::make_unique<Stream>(*this, *plan, streams_.size() - 1);
    }

    Woke wait(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        if (timeout == kWaitForever) {
            signalled_.wait(lock, [&] { return woke_ || stopped_; });
        } else if (!woke_ && !stopped_) {
            pass_gate(lock);
            clock_ += timeout;
        }
        return take_signal().value_or(Woke::timeout);
    }

    // Time that passes with no stream open: the machine quiet between sounds.
    void pass(std::chrono::nanoseconds quiet) {
        std::lock_guard lock(mutex_);
        clock_ += quiet;
    }

    std::chrono::nanoseconds now() override {
        std::lock_guard lock(mutex_);
        return clock_;
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        woke_ = true;
        signalled_.notify_all();
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        signalled_.notify_all();
    }

    // Of the stream opened last.
    std::size_t played_frames() {
        std::lock_guard lock(mutex_);
        return streams_.empty() ? 0 : streams_.back().played;
    }
    std::vector<Written> streams() {
        std::lock_guard lock(mutex_);
        return streams_;
    }
    std::atomic<int> opens{0};
    std::atomic<int> open_streams{0};

private:
    class Stream final : public RenderStreamPort {
    public:
        Stream(FakeRenderDevice& device, StreamPlan plan, std::size_t index) : device_(device), plan_(plan), index_(index) {
            ++device_.open_streams;
        }
        ~Stream() override { --device_.open_streams; }

        OutputFormat format() const override { return plan_.format; }
        std::size_t buffer_frames() const override { return plan_.buffer_frames; }
        std::size_t period_frames() const override { return plan_.period_frames; }
        std::expected<std::size_t, std::string> padding() override {
            if (plan_.fails == StreamPlan::Fails::padding && played_ >= plan_.fails_after_frames)
                return std::unexpected(std::string("padding failed"));
            return written_ - played_;
        }
        std::expected<std::uint64_t, std::string> played_frames() override { return played_; }
        std::expected<void, std::string> write(std::span<const float> frames) override {
            if (plan_.fails == StreamPlan::Fails::write && written_ >= plan_.fails_after_frames)
                return std::unexpected(std::string("write failed"));
            const std::size_t count = frames.size() / plan_.format.channels;
            if (written_ - played_ + count > plan_.buffer_frames) return std::unexpected(std::string("written past the buffer"));
            written_ += count;
            std::lock_guard lock(device_.mutex_);
            auto& kept = device_.streams_[index_];
            kept.samples.insert(kept.samples.end(), frames.begin(), frames.end());
            kept.last_queued = written_ - played_;
            kept.most_queued = std::max(kept.most_queued, kept.last_queued);
            return {};
        }
        std::expected<void, std::string> start() override {
            if (plan_.fails == StreamPlan::Fails::start) return std::unexpected(std::string("start failed"));
            started_ = true;
            return {};
        }
        Woke wait(std::chrono::milliseconds) override {
            std::unique_lock lock(device_.mutex_);
            if (auto signal = device_.take_signal()) return *signal;
            if (plan_.fails == StreamPlan::Fails::wait && played_ >= plan_.fails_after_frames) return Woke::failed;
            tick(lock);
            return device_.take_signal().value_or(Woke::device);
        }
        Woke wait_for_device(std::chrono::milliseconds) override {
            std::unique_lock lock(device_.mutex_);
            tick(lock);
            return Woke::device;
        }

    private:
        // Lock held: one period.
        void tick(std::unique_lock<std::mutex>& lock) {
            device_.pass_gate(lock);
            const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) * plan_.period_frames / plan_.format.sample_rate;
            device_.clock_ += period;
            const auto& marks = plan_.runs_dry_at_frames;
            const bool dry = dry_marks_passed_ < marks.size() && played_ >= marks[dry_marks_passed_];
            if (dry) ++dry_marks_passed_;
            if (started_) played_ = dry ? written_ : std::min(written_, played_ + plan_.period_frames);
            device_.streams_[index_].played = played_;
        }

        FakeRenderDevice& device_;
        const StreamPlan plan_;
        const std::size_t index_;
        std::size_t written_ = 0;
        std::size_t played_ = 0;
        bool started_ = false;
        std::size_t dry_marks_passed_ = 0;
    };

    // Lock held; released while the gate is asked.
    void pass_gate(std::unique_lock<std::mutex>& lock) {
        while (gate_ && !stopped_) {
            const auto gate = gate_;
            lock.unlock();
            const bool open = gate();
            if (!open) std::this_thread::sleep_for(std::chrono::microseconds(50));
            lock.lock();
            if (open) return;
        }
    }

    // Lock held.
    std::optional<Woke> take_signal() {
        if (stopped_) return Woke::stop;
        if (std::exchange(woke_, false)) return Woke::wake;
        return std::nullopt;
    }

    std::mutex mutex_;
    std::condition_variable signalled_;
    std::deque<std::expected<StreamPlan, std::string>> plans_;
    std::vector<Written> streams_;
    std::chrono::nanoseconds clock_{0};
    std::function<bool()> gate_;
    std::optional<std::string> scheduling_refused_;
    bool woke_ = false;
    bool stopped_ = false;
};

}  // namespace pexlor::desktop::sound::testing
