// Native build: no system message table and no thread error code.
#ifndef _WIN32
#include "overlay/common/system_error.hpp"

namespace pexlor::overlay {

std::string system_message(std::uint32_t) { return {}; }
std::uint32_t last_error_code() { return 0; }

}  // namespace pexlor::overlay
#endif
