#pragma once

#include "system/log/logging.hpp"

namespace pexlor::desktop {

// The shell's logger, for every file that reports on its behalf.
inline auto shell_log() { return log::logger("pexlor_desktop::shell"); }

}  // namespace pexlor::desktop
