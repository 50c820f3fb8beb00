#pragma once
// The one rule by which the crosshair, the audio radar, the magnifier, the
// status panel and the custom pointer are turned on and off. The tray, the
// hotkeys and the page's commands all switch through here.
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

enum class Switch { crosshair, radar, magnifier, status, cursor };

// The magnifier's state is the Shell's own; the others are settings.
bool switch_is_on(Shell& shell, Switch which);

// A stored switch is written and saved at once; then what depends on it is
// re-sent:
//   crosshair  appearance, ring, bind layout, status panel, tray check marks
//   radar      capture started or stopped (hotkeys, tray check marks, radar),
//              then state:changed published
//   magnifier  its window looked for first (a named one that is not open:
//              a notice, and it stays as it was); lens, status panel, tray
//              check marks
//   status     status panel
//   cursor     the pointer, applied unless its design is unchanged
// Only the radar publishes; for the others the caller does (the bridge's
// pass, a command before its answer).
void set_switch(Shell& shell, Switch which, bool on);

// The state it ends in.
bool toggle_switch(Shell& shell, Switch which);

}  // namespace pexlor::desktop
