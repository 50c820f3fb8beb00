#pragma once
// When the loopback capture thread runs: while the audio radar is on or the
// settings window shows its audio view. Also the copies of the latest frame
// and the capture status that the rest of the program reads.
#include <nlohmann/json.hpp>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// A worker is present and its thread has not finished. Never blocks on the thread.
bool audio_engine_is_running(AudioEngine& audio);
// Stops and joins the thread, if any; the frame and the status then say not running.
void audio_engine_stop(AudioEngine& audio);
// A deep copy; the default frame when the lock is broken.
overlay::AudioFrame audio_engine_latest_frame(AudioEngine& audio);

// Starts or stops capture to match the settings and the audio view, then
// sends SetHotkeys, the tray's check marks and SetAudio. Never fails; a
// thread that cannot start is logged and the next call tries again.
void sync_audio_capture(Shell& shell);

// The AudioStatus object of the capture status and the cached Equalizer APO status.
nlohmann::json collect_audio_status(Shell& shell);

}  // namespace pexlor::desktop
