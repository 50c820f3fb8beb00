#pragma once
// The exit clean-up that leaves the machine as start-up found it: radar
// hidden, capture stopped, system pointer and Equalizer APO's config.txt put
// back.
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Runs every step whatever the one before did; runs twice on Quit.
void shutdown(Shell& shell);

// The user's Quit: remembered, then the shutdown and the store written. The
// caller then asks the application to exit.
void leave_for_quit(Shell& shell);

}  // namespace pexlor::desktop
