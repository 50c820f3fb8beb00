#pragma once

#include "system/log/logging.hpp"

namespace pexlor::system {

// One named logger for the files of this folder.
inline auto cursor_log() { return log::logger("pexlor_overlay::cursor"); }

}  // namespace pexlor::system
