#pragma once

#include "system/log/logging.hpp"

namespace pexlor::desktop {

// One named logger for the files of this folder.
inline auto window_log() { return log::logger("pexlor_desktop::window"); }

}  // namespace pexlor::desktop
