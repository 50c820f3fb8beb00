#include "desktop/sound/stream_output.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "desktop/sound/stream_run_rule.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop::sound {
namespace {

auto output_log() { return log::logger("pexlor_desktop::sound"); }

// A device that asks for nothing this long has stopped without saying so.
constexpr std::chrono::milliseconds kDeviceSilence{2000};
constexpr std::chrono::milliseconds kDrainStep{10};
constexpr int kDrainCatchUp = 4;
// The drain's format before any stream has run.
constexpr OutputFormat kDrainFormat{48000, 2, SampleEncoding::float32};

// Each distinct failure once: a device that keeps failing the same way
// would otherwise log it for every sound.
class FailureLog {
public:
    void warn(std::string_view what, const std::string& text) {
        std::string line = std::string(what) + ": " + text;
        if (std::ranges::find(seen_, line) != seen_.end()) return;
        if (seen_.size() == kKept) seen_.erase(seen_.begin());
        seen_.push_back(line);
        output_log()->warn("{}", line);
    }

private:
    static constexpr std::size_t kKept = 16;
    std::vector<std::string> seen_;
};

enum class Ended { idle, stop, woken };

class OutputThread {
public:
    OutputThread(RenderDevicePort& device, const PullFrames& pull, std::chrono::milliseconds linger)
        : device_(device), pull_(pull), linger_(linger) {}

    void run(std::unique_ptr<RenderStreamPort> stream) {
        for (;;) {
            const Woke woke = device_.wait(kWaitForever);
            if (woke == Woke::stop) return;
            if (woke != Woke::wake) continue;
            for (;;) {
                if (!stream) {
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
                    stream = std::move(*opened);
                    const OutputFormat format = stream->format();
                    output_log()->debug("sound output reopened: {} Hz, {} channels", format.sample_rate, format.channels);
                }
                auto ran = render(*stream);
                stream.reset();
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
        // At most four periods a fill: a new voice holds only its first
        // decoded blocks, and one pull of the whole buffer would outrun it.
        const std::size_t step = std::min(buffer, 4 * period);
        const auto linger = static_cast<std::size_t>(linger_.count()) * format.sample_rate / 1000;
        StreamRunRule rule(std::max(buffer, linger));
        rule.sound_queued();
        std::vector<float> block(step * format.channels);

        // One period of silence ahead of the sound, more would only delay
        // it; then three of the sound, so a late first event finds the
        // device still playing.
        const std::span<float> silence = std::span(block).first(period * format.channels);
        std::ranges::fill(silence, 0.0f);
        run_began_ = device_.now();
        if (auto written = stream.write(silence); !written) return std::unexpected(written.error());
        // Never past the buffer, which holds the period of silence too.
        run_pulled_ = std::min(3 * period, buffer - period);
        const std::span<float> first = std::span(block).first(run_pulled_ * format.channels);
        rule.filled(run_pulled_, pull_(first, format));
        if (auto written = stream.write(first); !written) return std::unexpected(written.error());
        if (auto started = stream.start(); !started) return std::unexpected(started.error());
        for (;;) {
            switch (stream.wait(kDeviceSilence)) {
                case Woke::stop: return Ended::stop;
                case Woke::wake: rule.sound_queued(); break;
                case Woke::timeout: return std::unexpected(std::string("the device asked for no frames in 2 s"));
                case Woke::device: break;
            }
            auto padding = stream.padding();
            if (!padding) return std::unexpected(padding.error());
            const std::size_t frames = std::min(buffer - std::min(*padding, buffer), step);
            if (frames == 0) continue;
            const std::span<float> out = std::span(block).first(frames * format.channels);
            rule.filled(frames, pull_(out, format));
            run_pulled_ += frames;
            if (auto written = stream.write(out); !written) return std::unexpected(written.error());
            if (!rule.running()) return Ended::idle;
        }
    }

    // No stream: the voices still playing are pulled into nothing at the
    // pace a stream started with the run would have played them (a device
    // that fell behind before it failed is caught up), so each sound's
    // thread ends on time. A wake is a new sound, which tries a stream again.
    Ended drain() {
        const OutputFormat format = last_.value_or(kDrainFormat);
        const std::size_t block_frames = format.sample_rate / 100;
        std::vector<float> block(block_frames * format.channels);
        for (;;) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(device_.now() - run_began_);
            const auto due = static_cast<std::size_t>(elapsed.count()) * format.sample_rate / 1'000'000 + block_frames;
            // Catching up a few blocks a step: more at once would outrun the voices' decoding.
            for (int caught = 0; run_pulled_ < due && caught < kDrainCatchUp; run_pulled_ += block_frames, ++caught)
                if (!pull_(block, format)) return Ended::idle;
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
    // The run of the stream last started: when, and the frames pulled since.
    std::chrono::nanoseconds run_began_{0};
    std::size_t run_pulled_ = 0;
    FailureLog failures_;
};

}  // namespace

StreamOutput::StreamOutput(std::unique_ptr<RenderDevicePort> device, std::chrono::milliseconds linger)
    : device_(std::move(device)), linger_(linger) {}

StreamOutput::~StreamOutput() { close(); }

std::expected<OutputFormat, std::string> StreamOutput::open_default_output(PullFrames pull) {
    if (thread_) return std::unexpected(std::string("the output is already open"));
    auto opened = std::make_shared<std::promise<std::expected<OutputFormat, std::string>>>();
    auto result = opened->get_future();
    auto thread = system::NamedThread::spawn(
        "pexlor-sound-output", system::kDefaultThreadStack,
        [opened, device = device_.get(), pull = std::move(pull), linger = linger_] {
            auto scope = device->enter_thread();
            if (!scope) {
                opened->set_value(std::unexpected(scope.error()));
                return;
            }
            auto first = device->open_default();
            if (!first) {
                opened->set_value(std::unexpected(first.error()));
                return;
            }
            opened->set_value((*first)->format());
            OutputThread(*device, pull, linger).run(std::move(*first));
        });
    if (!thread) return std::unexpected(thread.error());
    thread_ = std::move(*thread);
    return result.get();
}

void StreamOutput::wake() { device_->wake(); }

void StreamOutput::close() {
    if (!thread_) return;
    device_->stop();
    thread_->join();
    thread_.reset();
}

}  // namespace pexlor::desktop::sound
