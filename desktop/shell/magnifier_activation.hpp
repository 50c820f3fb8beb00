#pragma once
// Which window the magnifier captures.
#include <string>
#include <utility>

#include "desktop/shell/magnifier_payload.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// (magnifierSourceId, magnifierSourceName), copied under the store lock.
std::pair<std::string, std::string> magnifier_source_setting(Shell& shell);

// A named source is looked up by its title; the automatic one is left alone.
void resolve_magnifier_source(Shell& shell);

// Before the lens turns on: the focused window or the named one becomes the
// target, a live one it had stays. False, with a notice, when a named window
// is not open; with none to focus the lens may still turn on and waits.
bool settle_magnifier_target(Shell& shell);

}  // namespace pexlor::desktop
