/*
 * Reads the stored radar switch under the store lock, lets the lock go, then passes the opposite
 * value to set_audio_overlay.
 */
#include "desktop/shell/radar_switch.hpp"

#include "desktop/shell/audio_engine.hpp"

namespace pexlor::desktop {

void toggle_audio_overlay(Shell& shell) {
    const bool enabled = shell.store.lock()->data.settings.audio.overlayEnabled;
    set_audio_overlay(shell, !enabled);
}

}  // namespace pexlor::desktop
