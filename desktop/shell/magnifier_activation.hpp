#pragma once
// Which window the magnifier captures, and the switch that turns it on.
#include <string>
#include <utility>

#include "desktop/shell/magnifier_payload.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// (magnifierSourceId, magnifierSourceName), copied under the store lock.
std::pair<std::string, std::string> magnifier_source_setting(Shell& shell);

// A named source is looked up by its title; the automatic one is left alone.
void resolve_magnifier_source(Shell& shell);

void set_magnifier_active(Shell& shell, bool on);

}  // namespace pexlor::desktop
