/*
 * Builds the callback that passes each audio frame on, first as text to the page and then, while
 * the Shell lives and there is a radar payload, to the overlay.
 */
#include "desktop/shell/audio_frame_sink.hpp"

#include <utility>

#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/common/page_events.hpp"
#include "desktop/shell/shell_payloads.hpp"

namespace pexlor::desktop {

FrameCallback audio_frame_sink(std::shared_ptr<AppHandle> app, std::weak_ptr<Shell> shell) {
    return std::make_shared<const std::function<void(overlay::AudioFrame)>>(
        [app = std::move(app), shell = std::move(shell)](overlay::AudioFrame frame) {
            // The text has to be made first, since the frame is moved away below.
            app->emit_text(kAudioFrameEvent, audio::audio_frame_text(frame));
            // Keeps the Shell alive for the rest of the call. If this turns out to be the last
            // reference, the Shell is destroyed on the calling thread.
            const auto live = shell.lock();
            if (!live) return;
            if (auto radar = radar_payload(*live, std::move(frame))) {
                live->overlay.send(overlay::command::SetAudio{std::move(*radar)});
            }
        });
}

void install_audio_frame_sink(Shell& shell, std::shared_ptr<AppHandle> app) {
    *shell.audio.callback->lock() = audio_frame_sink(std::move(app), shell.weak_from_this());
}

}  // namespace pexlor::desktop
