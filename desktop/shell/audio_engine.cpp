/*
 * Starts and stops the audio capture thread and hands out copies of the frame and status it shares
 * with the rest of the program. sync_audio_capture compares what the settings and the audio view
 * want with whether a worker is alive, and acts on the difference. Each thread gets two flags: the
 * engine sets stop to ask it to end, and the thread sets finished when its body is left, so its
 * state can be read without joining.
 */
#include "desktop/shell/audio_engine.hpp"

#include <exception>
#include <utility>

#include "desktop/shell/shell_log.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

// The stop flag of the capture thread running the calling code, if any.
thread_local const std::atomic<bool>* current_capture_stop = nullptr;

// True once the body has been left. The thread still has to be joined after that.
bool finished(const CaptureWorker& worker) { return worker.finished->load(); }

void join_quietly(CaptureWorker& worker) {
    // A thread that drops the last Shell reference runs this on itself: it
    // ends on its own once it sees the flag.
    if (worker.stop.get() == current_capture_stop) return;
    worker.thread.join();
}

// Takes the two locks one after the other, never together, and skips whichever is broken.
void mark_not_running(AudioEngine& audio) {
    if (auto frame = audio.frame->lock_unless_broken()) (*frame)->running = false;
    if (auto status = audio.status->lock_unless_broken()) (*status)->running = false;
}

// The thread's body: it catches everything, since an escaping exception
// would end the program, and says when it is done whichever way it leaves.
std::function<void()> capture_body(const audio::CaptureParts& parts, audio::CaptureSlots slots,
                                   std::shared_ptr<std::atomic<bool>> done) {
    // Copies what it needs out of parts, so the thread does not refer back to the engine. The
    // source is opened on the new thread, which means a failure to open it is logged there and is
    // not returned by start_capture.
    return [open_source = parts.open_source, clock = parts.clock, slots = std::move(slots), done = std::move(done)] {
        struct MarkDone {
            std::atomic<bool>& flag;
            ~MarkDone() { flag.store(true); }
        } mark{*done};
        // Set before any other work, so join_quietly can recognise this thread from here on.
        current_capture_stop = slots.stop.get();
        try {
            const auto source = open_source();
            audio::audio_capture_thread(*source, *clock, slots);
        } catch (const std::exception& error) {
            log::logger("pexlor_desktop::audio::capture")->error("the audio capture thread failed: {}", error.what());
        } catch (...) {
            log::logger("pexlor_desktop::audio::capture")->error("the audio capture thread failed");
        }
    };
}

// Step 5 of a sync: the worker lock is held throughout.
std::expected<void, std::string> start_capture(AudioEngine& audio) {
    // Holding the lock from the check to the assignment keeps two callers from both finding the
    // slot empty and each starting a thread.
    auto worker = audio.worker.lock_unless_broken();
    if (!worker) return std::unexpected("audio engine lock poisoned");
    if (auto& present = **worker) {
        if (!finished(*present)) return {};  // another caller started it meanwhile
        // A thread that ended by itself leaves its worker behind; it is joined here before the
        // slot is used again.
        join_quietly(*present);
        present.reset();
    }
    // Cleared before the spawn, because clearing afterwards could wipe out a state or an error the
    // new thread had already reported.
    if (auto status = audio.status->lock_unless_broken()) {
        (*status)->running = false;
        (*status)->error.reset();
    }
    // New flags for each thread: a stop flag that was set for an earlier one would end this one
    // too.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto thread = audio.capture.spawn("pexlor-audio", system::kDefaultThreadStack,
                                      capture_body(audio.capture, {stop, audio.frame, audio.status, audio.callback}, done));
    if (!thread) return std::unexpected("could not spawn the audio capture thread: " + thread.error());
    **worker = CaptureWorker{std::move(stop), std::move(done), std::move(*thread)};
    return {};
}

}  // namespace

AudioEngine::AudioEngine(audio::CaptureParts parts) : capture(std::move(parts)) {}

// The capture thread must not be left running unasked when the engine goes, so the stop request is
// made here at the latest.
AudioEngine::~AudioEngine() { audio_engine_stop(*this); }

bool audio_engine_is_running(AudioEngine& audio) {
    auto worker = audio.worker.lock_unless_broken();
    return worker && **worker && !finished(***worker);
}

void audio_engine_stop(AudioEngine& audio) {
    // The worker is taken out under the lock and joined after its release, so
    // audio_engine_is_running does not have to wait while the thread winds down.
    std::optional<CaptureWorker> taken;
    if (auto worker = audio.worker.lock_unless_broken()) taken = std::exchange(**worker, std::nullopt);
    if (taken) {
        // Must come before the join, which would otherwise wait for a thread nobody has asked to
        // end.
        taken->stop->store(true);
        join_quietly(*taken);
    }
    // Done after the join, so a last write by the joined thread cannot set running back to true.
    mark_not_running(audio);
}

overlay::AudioFrame audio_engine_latest_frame(AudioEngine& audio) {
    auto frame = audio.frame->lock_unless_broken();
    return frame ? **frame : overlay::AudioFrame::default_frame();
}

CaptureStatus audio_engine_capture_status(AudioEngine& audio) {
    auto status = audio.status->lock_unless_broken();
    return status ? **status : CaptureStatus{};
}

void sync_audio_capture(Shell& shell) {
    // Either reason is enough: with the radar off, an open audio view still keeps capture going.
    // The store lock is released at the end of this statement, before any start or stop.
    const bool want = shell.store.lock()->data.settings.audio.overlayEnabled || shell.audio_view_active.load();
    const bool running = audio_engine_is_running(shell.audio);
    if (!want && running) {
        audio_engine_stop(shell.audio);
    } else if (want && !running) {
        if (auto started = start_capture(shell.audio); !started) {
            shell_log()->warn("could not start audio capture: {}", started.error());
        }
    }
    // The three sends from here on happen on every call, whether or not capture changed.
    shell.overlay.send(overlay::command::SetHotkeys{hotkeys_payload(shell)});
    push_tray_state(shell);
    auto radar = radar_payload(shell, audio_engine_latest_frame(shell.audio));
    // Without a radar payload the default overlay is sent, so a radar that was showing is replaced
    // and does not linger.
    shell.overlay.send(overlay::command::SetAudio{radar ? std::move(*radar) : overlay::default_audio_overlay()});
}

// The two statuses are read under separate locks and may stem from slightly different moments.
nlohmann::json collect_audio_status(Shell& shell) {
    ApoStatus apo;
    if (auto cached = shell.apo_status.lock_unless_broken()) apo = **cached;
    return audio_status_json(audio_engine_capture_status(shell.audio), apo);
}

}  // namespace pexlor::desktop
