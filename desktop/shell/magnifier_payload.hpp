#pragma once
// The magnifier's command from the settings and the Shell's switch, below both
// the activation and the full re-sync, which send it.
#include <string_view>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

inline constexpr std::string_view kAutoFocusedSource = "auto:focused";

// The lens follows the focused window: no source, or the automatic one.
bool is_automatic_source(std::string_view source_id);

// Sends SetMagnifier; a named source without a window switches the lens off.
void push_magnifier(Shell& shell);

}  // namespace pexlor::desktop
