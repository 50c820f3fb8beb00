#pragma once
// The playback devices as the settings window asks for them.
#include <nlohmann/json.hpp>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// {"devices": [...]}, or an empty list beside "error". Never fails.
nlohmann::json audio_list_devices(Shell& shell);

}  // namespace pexlor::desktop
