#pragma once
// The radar's switch, as the tray, the radar hotkey and the bridge flip it.
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Flips audio.overlayEnabled through set_audio_overlay (which publishes).
void toggle_audio_overlay(Shell& shell);

}  // namespace pexlor::desktop
