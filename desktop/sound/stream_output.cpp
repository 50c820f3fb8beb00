#include "desktop/sound/stream_output.hpp"

#include <algorithm>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "desktop/sound/failure_log.hpp"
#include "desktop/sound/queue_depth_rule.hpp"
#include "desktop/sound/stream_run_rule.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop::sound {
namespace {

auto output_log() { return log::logger("pexlor_desktop::sound"); }

// A device that asks for nothing this long has stopped without saying so.
constexpr std::chrono::milliseconds kDeviceSilence{2000};
constexpr std::chrono::milliseconds kDrainStep{10};
constexpr int kDrainCatchUp = 4;
// The most a fill takes at once. A new voice holds three decoded blocks
// (3072 frames) before the output sees it, a running one its buffer's 4096:
// the refill of a deep queue that ran dry, or a deep queue's first fill,
// would take more than a voice holds and play silence in its middle. 40 ms
// is four 10-ms periods, within what a voice up to 48 kHz holds when new.
constexpr std::chrono::milliseconds kMostFill{40};
// The drain's format before any stream has run.
constexpr OutputFormat kDrainFormat{48000, 2, SampleEncoding::float32};

enum class Ended { idle, stop, woken };

class OutputThread {
public:
    OutputThread(RenderDevicePort& device, const PullFrames& pull, std::chrono::milliseconds linger)
        : device_(device), pull_(pull), linger_(linger) {}

    void run() {
        if (auto scheduled = device_.schedule_as_audio(); !scheduled)
            failures_.warn("the sound output runs without audio scheduling", scheduled.error());
        for (;;) {
            const Woke woke = device_.wait(kWaitForever);
            if (woke == Woke::stop) return;
            // A failed wait may have swallowed a wake: a run with no sound
            // in it ends after its linger.
            if (woke != Woke::wake && woke != Woke::failed) continue;
            for (;;) {
                auto opened = device_.open_default();
                if (!opened) {
                    failures_.warn("could not open an audio output device", opened.error());
                    run_began_ = device_.now();
                    run_pulled_ = 0;
                    const Ended drained = drain();
                    if (drained == Ended::stop) return;
                    if (drained == Ended::woken) continue;
                    break;
                }
                const OutputFormat format = (*opened)->format();
                output_log()->debug("sound output opened: {} Hz, {} channels", format.sample_rate, format.channels);
                auto ran = render(**opened);
                // Whatever the stream still held has played, or never will.
                pull_({}, format, 0);
                opened->reset();
                if (ran && *ran == Ended::stop) return;
                if (ran) break;
                failures_.warn("the sound output stopped", ran.error());
                const Ended drained = drain();
                if (drained == Ended::stop) return;
                if (drained == Ended::idle) break;
            }
        }
    }

private:
    std::expected<Ended, std::string> render(RenderStreamPort& stream) {
        const OutputFormat format = stream.format();
        last_ = format;
        const std::size_t buffer = stream.buffer_frames();
        const std::size_t period = std::clamp<std::size_t>(stream.period_frames(), 1, buffer);
        std::size_t queued = depth_.queued_frames(device_.now(), period, buffer);
        output_log()->debug("the sound output queues {} frames", queued);
        const auto linger = static_cast<std::size_t>(linger_.count()) * format.sample_rate / 1000;
        const std::size_t most_fill = std::max(period, static_cast<std::size_t>(kMostFill.count()) * format.sample_rate / 1000);
        StreamRunRule rule(std::max(buffer, linger));
        rule.sound_queued();
        std::vector<float> block(buffer * format.channels);

        // One period of silence ahead of the sound, more would only delay
        // it, then the sound up to the queue's length.
        const std::span<float> silence = std::span(block).first(std::min(period, queued) * format.channels);
        std::ranges::fill(silence, 0.0f);
        run_began_ = device_.now();
        if (auto written = stream.write(silence); !written) return std::unexpected(written.error());
        run_silence_ = silence.size() / format.channels;
        run_pulled_ = std::min(queued - run_silence_, most_fill);
        const std::span<float> first = std::span(block).first(run_pulled_ * format.channels);
        rule.filled(run_pulled_, pull_(first, format, 0));
        if (auto written = stream.write(first); !written) return std::unexpected(written.error());
        if (auto started = stream.start(); !started) return std::unexpected(started.error());
        for (;;) {
            switch (stream.wait(kDeviceSilence)) {
                case Woke::stop: return play_out(stream, format);
                case Woke::wake: rule.sound_queued(); break;
                case Woke::timeout: return std::unexpected(std::string("the device asked for no frames in 2 s"));
                case Woke::failed: return std::unexpected(std::string("waiting for the device failed"));
                case Woke::device: break;
            }
            auto padding = stream.padding();
            if (!padding) return std::unexpected(padding.error());
            auto unplayed = this->unplayed(stream);
            if (!unplayed) return std::unexpected(unplayed.error());
            // The queue is topped up at every event, so a device found with
            // nothing queued ran dry and played a gap.
            const auto now = device_.now();
            if (*padding == 0) depth_.ran_dry(now, period, buffer);
            if (const std::size_t depth = depth_.queued_frames(now, period, buffer); depth != queued) {
                output_log()->debug("the sound output {}: {} frames queued from now on", depth > queued ? "ran dry" : "kept up",
                                    depth);
                queued = depth;
            }
            const std::size_t frames = std::min(queued - std::min(*padding, queued), most_fill);
            // Every time, so a voice whose end has now played is let go. A
            // clock that lags the padding by more than a buffer is stuck: the
            // voices' threads wait no longer than the buffer's length.
            const std::span<float> out = std::span(block).first(frames * format.channels);
            const auto behind = std::min<std::uint64_t>({*unplayed, *padding + buffer, run_pulled_});
            const bool sounding = pull_(out, format, static_cast<std::size_t>(behind));
            if (frames == 0) continue;
            rule.filled(frames, sounding);
            run_pulled_ += frames;
            if (auto written = stream.write(out); !written) return std::unexpected(written.error());
            if (!rule.running()) return Ended::idle;
        }
    }

    // The stop: what the stream holds plays first, for at most the buffer's
    // length, so a sound that has just ended is heard to its end.
    std::expected<Ended, std::string> play_out(RenderStreamPort& stream, const OutputFormat& format) {
        const auto limit = std::chrono::nanoseconds(std::chrono::seconds(1)) * stream.buffer_frames() / format.sample_rate;
        const auto until = device_.now() + limit;
        while (device_.now() < until) {
            auto unplayed = this->unplayed(stream);
            if (!unplayed || *unplayed == 0) break;
            if (stream.wait_for_device(std::chrono::duration_cast<std::chrono::milliseconds>(limit) + kDrainStep) != Woke::device)
                break;
        }
        return Ended::stop;
    }

    // Of the frames written to the stream, those the device has yet to play.
    std::expected<std::uint64_t, std::string> unplayed(RenderStreamPort& stream) {
        auto played = stream.played_frames();
        if (!played) return std::unexpected(played.error());
        const std::uint64_t written = run_silence_ + run_pulled_;
        return written - std::min<std::uint64_t>(*played, written);
    }

    // No stream: the voices still playing are pulled in real time into
    // nothing, at the pace a stream started with the run would have played
    // them (a device that fell behind before it failed is caught up), so
    // each sound's thread ends on time. A wake is a new sound, which tries a
    // stream again.
    Ended drain() {
        const OutputFormat format = last_.value_or(kDrainFormat);
        const std::size_t block_frames = format.sample_rate / 100;
        std::vector<float> block(block_frames * format.channels);
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(device_.now() - run_began_);
            const auto due = static_cast<std::size_t>(elapsed.count()) * format.sample_rate / 1'000'000 + block_frames;
            // Catching up a few blocks a step: more at once would outrun the voices' decoding.
            for (int caught = 0; run_pulled_ < due && caught < kDrainCatchUp; run_pulled_ += block_frames, ++caught)
                if (!pull_(block, format, 0)) return Ended::idle;
            // A failed wait paces nothing, but the clock still does.
            switch (device_.wait(kDrainStep)) {
                case Woke::stop: return Ended::stop;
                case Woke::wake: return Ended::woken;
                default: break;
            }
        }
    }

    RenderDevicePort& device_;
    const PullFrames& pull_;
    const std::chrono::milliseconds linger_;
    std::optional<OutputFormat> last_;
    // Kept across runs: a stall is the machine's, not the stream's.
    QueueDepthRule depth_;
    // The run of the stream last started: when, the silence it began with,
    // and the frames pulled since (on a stream, all written after that silence).
    std::chrono::nanoseconds run_began_{0};
    std::size_t run_silence_ = 0;
    std::size_t run_pulled_ = 0;
    FailureLog failures_;
};

}  // namespace

StreamOutput::StreamOutput(std::unique_ptr<RenderDevicePort> device, std::chrono::milliseconds linger)
    : device_(std::move(device)), linger_(linger) {}

StreamOutput::~StreamOutput() { close(); }

std::expected<void, std::string> StreamOutput::open_default_output(PullFrames pull) {
    if (thread_) return std::unexpected(std::string("the output is already open"));
    auto entered = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto result = entered->get_future();
    auto thread = system::NamedThread::spawn(
        "pexlor-sound-output", system::kDefaultThreadStack,
        [entered, device = device_.get(), pull = std::move(pull), linger = linger_] {
            auto scope = device->enter_thread();
            if (!scope) {
                entered->set_value(std::unexpected(scope.error()));
                return;
            }
            entered->set_value({});
            OutputThread(*device, pull, linger).run();
        });
    if (!thread) return std::unexpected(thread.error());
    auto started = result.get();
    if (!started) {
        // The thread has ended; the next sound starts another.
        thread->join();
        return started;
    }
    thread_ = std::move(*thread);
    return {};
}

void StreamOutput::wake() { device_->wake(); }

void StreamOutput::close() {
    if (!thread_) return;
    device_->stop();
    thread_->join();
    thread_.reset();
}

}  // namespace pexlor::desktop::sound
