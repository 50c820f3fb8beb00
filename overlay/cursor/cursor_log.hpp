#pragma once

#include "overlay/log/logging.hpp"

namespace pexlor::overlay {

// One named logger for the files of this folder.
inline auto cursor_log() { return log::logger("pexlor_overlay::cursor"); }

}  // namespace pexlor::overlay
