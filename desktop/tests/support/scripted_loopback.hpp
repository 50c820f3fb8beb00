#pragma once
// A loopback source that plays a script: per attempt the step that fails
// (with its answer), the mix format, the endpoint's id and the waits of the
// loop with the packets each one brings. A virtual clock moves only when the
// thread sleeps or a scripted wait takes time. The source counts what it
// hands out and what comes back, and stops the thread when the script ends.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/audio/loopback_source.hpp"

namespace pexlor::desktop::audio::testing {

class VirtualClock final : public CaptureClock {
public:
    Instant now() override { return instant; }
    void sleep_for(std::chrono::milliseconds duration) override {
        if (real_sleeps) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        instant += duration;
        ++sleeps;
        if (on_sleep) on_sleep();
    }
    Instant instant{std::chrono::seconds(5000)};
    int sleeps = 0;
    std::function<void()> on_sleep;
    bool real_sleeps = false;  // for threads that run beside the test
};

enum class Step { com, enumerator, endpoint, activate, mix_format, initialize, event, attach, capture_client, start };

struct ScriptedPacket {
    std::vector<std::uint8_t> bytes;
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
    bool null_data = false;
    // Bytes many packets share instead of `bytes` (long runs).
    std::shared_ptr<const std::vector<std::uint8_t>> shared;
};

struct ScriptedWait {
    std::uint32_t answer = kWaitSignalled;
    std::chrono::milliseconds takes{10};
    std::vector<ScriptedPacket> packets;
    // Answers of the first such call of the drain that follows.
    std::optional<HResult> packet_size_failure;
    std::optional<HResult> get_buffer_failure;
    std::optional<HResult> release_failure;
};

inline MixFormat float_mix(std::uint32_t rate = 48000, std::uint16_t channels = 2) {
    return {.tag = kFormatIeeeFloat, .channels = channels, .sampleRate = rate,
            .blockAlign = static_cast<std::uint16_t>(channels * 4), .bitsPerSample = 32};
}

struct ScriptedAttempt {
    std::optional<Step> failing_step;
    Acquired failure{0x80070005, false};  // what the failing step answers
    std::optional<MixFormat> format = float_mix();
    std::optional<std::string> endpoint_id = "{endpoint-a}";
    std::vector<ScriptedWait> waits;  // when they run out the source sets the stop flag
};

// Interleaved 32-bit float frames: sample(frame, channel).
inline ScriptedPacket float_packet(std::uint32_t frames, std::uint16_t channels,
                                   const std::function<float(std::uint32_t, std::uint16_t)>& sample) {
    ScriptedPacket packet{.bytes = std::vector<std::uint8_t>(std::size_t{frames} * channels * 4), .frames = frames};
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c) {
            const float value = sample(f, c);
            std::memcpy(packet.bytes.data() + (std::size_t{f} * channels + c) * 4, &value, 4);
        }
    return packet;
}

class ScriptedLoopback final : public LoopbackSource {
public:
    ScriptedLoopback(std::vector<ScriptedAttempt> attempts, std::shared_ptr<VirtualClock> clock,
                     std::shared_ptr<std::atomic<bool>> stop)
        : attempts_(attempts.begin(), attempts.end()), clock_(std::move(clock)), stop_(std::move(stop)) {
        // A pause after the last attempt ends the run.
        clock_->on_sleep = [this] {
            if (attempts_.empty() && !endless) stop_->store(true);
        };
    }

    // For a thread beside the test: the attempt's waits repeat for ever,
    // each taking this long in real time; only the engine's stop ends it.
    // `clock` is the engine's, with real_sleeps set.
    static std::unique_ptr<ScriptedLoopback> endless_source(ScriptedAttempt attempt, std::shared_ptr<VirtualClock> clock,
                                                            std::chrono::milliseconds pace) {
        auto source = std::make_unique<ScriptedLoopback>(std::vector<ScriptedAttempt>{attempt}, clock,
                                                         std::make_shared<std::atomic<bool>>(false));
        source->endless = true;
        source->real_pace = pace;
        return source;
    }
    bool endless = false;
    std::chrono::milliseconds real_pace{0};

    // The calls in order, by name.
    std::vector<std::string> calls;
    // Objects handed out and not yet given back, by kind; never below 0 if released once.
    std::map<std::string, int> held;
    int com_initialised = 0;
    // What default_device_id answers, by call; the last answer repeats. Empty: the endpoint's id.
    std::vector<std::optional<std::string>> default_ids;
    int default_id_reads = 0;

    bool all_released() const {
        for (const auto& [kind, count] : held)
            if (count != 0) return false;
        return com_initialised == 0;
    }

    HResult initialize_com() override {
        current_ = attempts_.empty() ? ScriptedAttempt{} : attempts_.front();
        if (!attempts_.empty()) attempts_.pop_front();
        waits_.assign(current_.waits.begin(), current_.waits.end());
        queued_.clear();
        calls.push_back("com");
        if (fails(Step::com)) return current_.failure.result;
        ++com_initialised;
        return kOk;
    }
    void uninitialize_com() override {
        calls.push_back("uncom");
        --com_initialised;
    }
    Acquired create_enumerator() override { return acquire(Step::enumerator, "enumerator"); }
    void release_enumerator() override { release("enumerator"); }
    Acquired default_endpoint() override { return acquire(Step::endpoint, "endpoint"); }
    std::optional<std::string> endpoint_id() override {
        calls.push_back(held["endpoint"] > 0 ? "endpoint id" : "endpoint id after release");
        return current_.endpoint_id;
    }
    void release_endpoint() override { release("endpoint"); }
    Acquired activate_client() override { return acquire(Step::activate, "client"); }
    void release_client() override { release("client"); }
    HResult get_mix_format(std::optional<MixFormat>& format) override {
        calls.push_back("mix format");
        if (fails(Step::mix_format)) return current_.failure.result;
        format = current_.format;
        if (format) ++held["mix format"];
        return kOk;
    }
    void free_mix_format() override { release("mix format"); }
    HResult initialize_client(std::uint32_t stream_flags) override {
        calls.push_back("initialize");
        flags_seen = stream_flags;
        return fails(Step::initialize) ? current_.failure.result : kOk;
    }
    Acquired create_event() override { return acquire(Step::event, "event"); }
    void close_event() override { release("event"); }
    HResult attach_event() override {
        calls.push_back("attach");
        return fails(Step::attach) ? current_.failure.result : kOk;
    }
    Acquired get_capture_client() override { return acquire(Step::capture_client, "capture client"); }
    void release_capture_client() override { release("capture client"); }
    HResult start() override {
        calls.push_back("start");
        if (fails(Step::start)) return current_.failure.result;
        ++held["started"];
        return kOk;
    }
    void stop() override { release("started"); }

    std::uint32_t wait_for_event(std::uint32_t timeout_ms) override {
        wait_timeouts.push_back(timeout_ms);
        if (real_pace.count() > 0) std::this_thread::sleep_for(real_pace);
        if (waits_.empty() && endless) waits_.assign(current_.waits.begin(), current_.waits.end());
        if (waits_.empty()) {
            if (!endless) stop_->store(true);
            return kWaitTimedOut;
        }
        ScriptedWait wait = std::move(waits_.front());
        waits_.pop_front();
        clock_->instant += wait.takes;
        for (auto& packet : wait.packets) queued_.push_back(std::move(packet));
        packet_size_failure_ = wait.packet_size_failure;
        get_buffer_failure_ = wait.get_buffer_failure;
        release_failure_ = wait.release_failure;
        return wait.answer;
    }
    HResult next_packet_size(std::uint32_t& frames) override {
        if (auto failure = std::exchange(packet_size_failure_, std::nullopt)) return *failure;
        frames = queued_.empty() ? 0 : std::max<std::uint32_t>(queued_.front().frames, 1);
        return kOk;
    }
    HResult get_buffer(Packet& packet) override {
        if (auto failure = std::exchange(get_buffer_failure_, std::nullopt)) return *failure;
        in_flight_ = std::move(queued_.front());
        queued_.pop_front();
        const auto& bytes = in_flight_.shared ? *in_flight_.shared : in_flight_.bytes;
        packet = {in_flight_.null_data ? nullptr : bytes.data(), in_flight_.frames, in_flight_.flags};
        ++held["buffer"];
        return kOk;
    }
    HResult release_buffer(std::uint32_t frames) override {
        released_frames.push_back(frames);
        release("buffer");
        if (auto failure = std::exchange(release_failure_, std::nullopt)) return *failure;
        return kOk;
    }
    std::optional<std::string> default_device_id() override {
        ++default_id_reads;
        if (default_ids.empty()) return current_.endpoint_id;
        const auto index = std::min<std::size_t>(static_cast<std::size_t>(default_id_reads - 1), default_ids.size() - 1);
        return default_ids[index];
    }

    std::uint32_t flags_seen = 0;
    std::vector<std::uint32_t> wait_timeouts;
    std::vector<std::uint32_t> released_frames;

private:
    bool fails(Step step) const { return current_.failing_step == step; }
    Acquired acquire(Step step, const std::string& kind) {
        calls.push_back(kind);
        if (fails(step)) return current_.failure;
        ++held[kind];
        return {};
    }
    void release(const std::string& kind) {
        calls.push_back("release " + kind);
        --held[kind];
    }

    std::deque<ScriptedAttempt> attempts_;
    ScriptedAttempt current_;
    std::deque<ScriptedWait> waits_;
    std::deque<ScriptedPacket> queued_;
    ScriptedPacket in_flight_;
    std::optional<HResult> packet_size_failure_, get_buffer_failure_, release_failure_;
    std::shared_ptr<VirtualClock> clock_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace pexlor::desktop::audio::testing
