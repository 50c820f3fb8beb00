#pragma once
// The crosshair switch. Neither publishes; callers run notify_state_changed.
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Stores overlayVisible, saves at once, then re-sends appearance, ring, bind
// layout, status panel and tray check marks.
void set_overlay_visible(Shell& shell, bool visible);

// The new visibility.
bool toggle_overlay(Shell& shell);

}  // namespace pexlor::desktop
