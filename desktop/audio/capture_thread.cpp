/*
 * Runs loopback capture as three nested loops: audio_capture_thread repeats attempts,
 * run_capture_attempt sets one up and hands over to run_capture_loop, which drains packets at each
 * wake-up. Samples flow from packet to accumulator to analyser, then to the shared frame slot and
 * the callback. Errors travel the other way as text, and AttemptObjects undoes the set-up on each
 * way out. The stop flag is polled between waits, so a stop takes effect at the next check rather
 * than at once.
 */
#include "desktop/audio/capture_thread.hpp"

#include <fmt/format.h>

#include "system/common/system_error.hpp"
#include "system/log/logging.hpp"
#include "system/log/repeated_failure.hpp"

namespace pexlor::desktop::audio {
namespace {

using Failure = std::unexpected<std::string>;

bool acquired(const Acquired& answer) { return !failed(answer.result) && answer.present; }
// A success code without an object is reported as kNullInterface, so the error text never carries
// a success code.
HResult failure_code(const Acquired& answer) { return failed(answer.result) ? answer.result : kNullInterface; }

Failure step_failed(std::string_view prefix, HResult result) { return Failure(capture_error_message(prefix, result)); }

// The slots' pointers are dereferenced unchecked here and below, so the caller must fill all four.
bool stopping(const CaptureSlots& slots) { return slots.stop->load(); }

// Releases what an attempt holds, in the order of its normal end, whichever
// way the attempt leaves.
class AttemptObjects {
public:
    // Build this only after initialize_com succeeded: the destructor calls uninitialize_com
    // unconditionally, and the two must balance.
    explicit AttemptObjects(LoopbackSource& source) : source_(source) {}
    AttemptObjects(const AttemptObjects&) = delete;
    AttemptObjects& operator=(const AttemptObjects&) = delete;
    // Each flag is set right after its step succeeded, so an attempt that fails halfway releases
    // just what it got. The client goes after the capture client obtained from it, and COM is left
    // last because the releases before it still need it.
    ~AttemptObjects() {
        if (started) source_.stop();
        if (capture_client) source_.release_capture_client();
        if (event) source_.close_event();
        release_device_objects();
        if (mix_format) source_.free_mix_format();
        if (client) source_.release_client();
        source_.uninitialize_com();
    }
    // Called early by the attempt and again by the destructor; clearing the flags makes the second
    // call do nothing.
    void release_device_objects() {
        if (endpoint) source_.release_endpoint();
        if (enumerator) source_.release_enumerator();
        endpoint = enumerator = false;
    }
    // Clears the flag for the same reason: the destructor must not free the format a second time.
    void free_mix_format() {
        if (mix_format) source_.free_mix_format();
        mix_format = false;
    }

    bool enumerator = false, endpoint = false, client = false, mix_format = false, event = false,
         capture_client = false, started = false;

private:
    LoopbackSource& source_;
};

// Stores a copy of the frame for readers that poll, then gives the frame itself to the callback. A
// broken lock skips its own part only.
void publish_frame(CaptureLoopState& state, const CaptureSlots& slots) {
    overlay::AudioFrame frame = analyze_block_pair(state.analyzer, state.blocks.left, state.blocks.right);
    if (auto latest = slots.frame->lock_unless_broken()) **latest = frame;
    std::optional<FrameCallback> callback;
    // The callback is copied out under the lock and called after it is released, so a slow
    // callback, or one that takes the same lock, cannot block here. The shared pointer keeps the
    // function alive even if the slot is replaced meanwhile.
    if (auto installed = slots.callback->lock_unless_broken()) callback = **installed;
    if (callback && *callback) (**callback)(std::move(frame));
}

// Everything queued now, packet by packet.
std::expected<void, std::string> drain_packets(LoopbackSource& source, CaptureClock& clock, CaptureLoopState& state,
                                               const CaptureSlots& slots) {
    const CaptureFormat& format = state.format;
    for (;;) {
        std::uint32_t queued = 0;
        if (const HResult result = source.next_packet_size(queued); failed(result)) {
            return step_failed("could not read the next audio packet size", result);
        }
        // An empty queue is the normal way out; the caller then waits for the next event.
        if (queued == 0) return {};
        Packet packet;
        if (const HResult result = source.get_buffer(packet); failed(result)) {
            return step_failed("could not read an audio packet", result);
        }
        bool completed = false;
        // Silent packets still feed zeros to the accumulator, so silence fills blocks like sound
        // does and the published spectrum can fall. A null data pointer is treated alike, which
        // keeps the decoder from reading it.
        const bool silent = (packet.flags & kBufferFlagSilent) != 0 || packet.data == nullptr;
        for (std::uint32_t i = 0; i < packet.frames; ++i) {
            float left = 0.0f, right = 0.0f;
            if (!silent) {
                // Frames lie blockSize bytes apart. With stereo 32-bit floats (blockSize 8,
                // sampleSize 4), frame 3 has its left sample at byte 24 and its right one at byte
                // 28.
                const std::uint8_t* frame = packet.data + std::size_t{i} * format.blockSize;
                left = decode_sample(format.kind, {frame, format.sampleSize});
                // Only the first two channels are read, whatever the channel count; mono is used
                // for both sides.
                right = format.channels > 1 ? decode_sample(format.kind, {frame + format.sampleSize, format.sampleSize})
                                            : left;
            }
            // The flag stays set once a block completes. If a long packet completes several,
            // blocks holds the last one.
            completed |= state.accumulator.accumulate(left, right, state.blocks);
        }
        // The samples are decoded by now, so the packet goes back before the slower analysis;
        // packet.data must not be read after this.
        if (const HResult result = source.release_buffer(packet.frames); failed(result)) {
            return step_failed("could not release an audio packet", result);
        }
        if (!completed) continue;
        const Instant now = clock.now();
        // A clock reading before last_analysis counts as zero elapsed time, not a negative one.
        const auto elapsed = now > state.last_analysis ? now - state.last_analysis : Instant::duration::zero();
        // At 48000 Hz a block spans about 42.7 ms and normally passes. At 96000 Hz it spans about
        // 21.3 ms, so with steady delivery every second block is analysed. last_analysis stays put
        // on a drop, so the waiting time adds up.
        if (elapsed < kAnalysisInterval) continue;  // the block is dropped
        state.last_analysis = now;
        publish_frame(state, slots);
    }
}

}  // namespace

std::string capture_error_message(std::string_view prefix, HResult result) {
    return system::system_error_text(prefix, result);
}

// Ends with success only when stop is set. Each other end is an error text, which makes the thread
// tear the attempt down and open a new one, on the new device if the default changed.
std::expected<void, std::string> run_capture_loop(LoopbackSource& source, CaptureClock& clock,
                                                  CaptureLoopState& state, const CaptureSlots& slots) {
    Instant last_check = clock.now();
    while (!stopping(slots)) {
        if (!state.device_id.empty()) {
            const Instant now = clock.now();
            if (now - last_check >= kDeviceCheckInterval) {
                last_check = now;
                const auto current = source.default_device_id();
                // A failed lookup is ignored: only a readable id that differs ends the attempt.
                if (current && *current != state.device_id) return Failure("the default audio device changed");
            }
        }
        const std::uint32_t wait = source.wait_for_event(kEventWaitMs);
        if (wait == kWaitTimedOut) {
            // Before Windows 10 1703 loopback never signals its event: the
            // packets are there all the same.
            if (stopping(slots)) break;
        } else if (wait != kWaitSignalled) {
            return Failure(fmt::format("audio capture event wait failed (0x{:x})", wait));
        }
        if (auto drained = drain_packets(source, clock, state, slots); !drained) return drained;
    }
    return {};
}

// The steps run in a fixed order, each needing the objects of the one before. Every early return
// relies on held to release what was acquired.
std::expected<void, std::string> run_capture_attempt(LoopbackSource& source, CaptureClock& clock,
                                                     const CaptureSlots& slots) {
    if (const HResult result = source.initialize_com(); failed(result)) {
        return step_failed("could not initialize COM on the audio thread", result);
    }
    AttemptObjects held(source);

    if (const auto answer = source.create_enumerator(); !acquired(answer)) {
        return step_failed("could not create the audio device enumerator", failure_code(answer));
    }
    held.enumerator = true;
    if (const auto answer = source.default_endpoint(); !acquired(answer)) {
        return step_failed("could not find the default audio output", failure_code(answer));
    }
    held.endpoint = true;
    const auto activation = source.activate_client();
    std::string device_id;
    if (acquired(activation)) {
        held.client = true;
        // From this endpoint, not a fresh lookup: the default may change in between.
        device_id = source.endpoint_id().value_or(std::string());
    }
    // Endpoint and enumerator are released whether or not activation succeeded, so this stands
    // before the check. The device id had to be read before it, while the endpoint was still held.
    held.release_device_objects();
    if (!acquired(activation)) {
        return step_failed("could not activate loopback on the default audio output", failure_code(activation));
    }

    std::optional<MixFormat> mix;
    if (const HResult result = source.get_mix_format(mix); failed(result)) {
        return step_failed("could not read the audio mix format", result);
    }
    // A successful call may still give no format; then there is nothing to free, and
    // accept_mix_format turns it into the error text.
    held.mix_format = mix.has_value();
    auto format = accept_mix_format(mix);
    if (!format) return Failure(format.error());
    const HResult initialised = source.initialize_client(kStreamFlagsLoopbackEvent);
    // The format has to live until initialize_client has used it, and is freed before the result
    // is checked so that both outcomes free it.
    held.free_mix_format();
    if (failed(initialised)) return step_failed("could not initialize loopback capture", initialised);

    if (const auto answer = source.create_event(); !acquired(answer)) {
        return step_failed("could not create the audio capture event", failure_code(answer));
    }
    held.event = true;
    if (const HResult result = source.attach_event(); failed(result)) {
        return step_failed("could not attach the audio capture event", result);
    }
    if (const auto answer = source.get_capture_client(); !acquired(answer)) {
        return step_failed("could not open the loopback capture client", failure_code(answer));
    }
    held.capture_client = true;

    {
        // The block ends the lock before start is called. Should start fail, audio_capture_thread
        // sets running back to false and records the error.
        auto status = slots.status->lock_unless_broken();
        if (!status) return Failure("audio status lock poisoned");
        (*status)->running = true;
        (*status)->sampleRate = format->sampleRate;
        (*status)->channels = format->channels;
        (*status)->error.reset();
    }
    if (const HResult result = source.start(); failed(result)) {
        return step_failed("could not start loopback capture", result);
    }
    held.started = true;

    // last_analysis starts at now, so the first analysis comes at least 33 ms after the start.
    CaptureLoopState state{.format = *format,
                           .analyzer = spectrum_analyzer_new(format->sampleRate),
                           .accumulator = {},
                           .blocks = {},
                           .last_analysis = clock.now(),
                           .device_id = std::move(device_id)};
    return run_capture_loop(source, clock, state, slots);
}

// Success from an attempt means stop was set, so it leaves the loop; an error is recorded and
// followed by the pause.
void audio_capture_thread(LoopbackSource& source, CaptureClock& clock, const CaptureSlots& slots) {
    // A device that keeps refusing is retried every second; its next
    // attempt is a new failure only when it fails otherwise.
    log::RepeatedFailure<> failures;
    while (!stopping(slots)) {
        auto attempt = run_capture_attempt(source, clock, slots);
        if (attempt) break;
        const std::string& text = attempt.error();
        if (failures.failed(text)) log::logger("pexlor_desktop::audio::capture")->warn("audio capture stopped: {}", text);
        if (auto status = slots.status->lock_unless_broken()) {
            (*status)->running = false;
            (*status)->error = text;
        }
        // Only the flag is cleared; the frame's other fields keep their last values.
        if (auto frame = slots.frame->lock_unless_broken()) (*frame)->running = false;

        // Sleeping in 50 ms steps lets a stop end the one-second pause early.
        const Instant deadline = clock.now() + kRetryPause;
        while (clock.now() < deadline && !stopping(slots)) clock.sleep_for(kPauseStep);
    }
    // Also reached when stop was set before the first attempt. The last error text is left in
    // place.
    if (auto status = slots.status->lock_unless_broken()) (*status)->running = false;
    if (auto frame = slots.frame->lock_unless_broken()) (*frame)->running = false;
}

}  // namespace pexlor::desktop::audio
