// Native build: no system message table and no thread error code.
#ifndef _WIN32
#include "system/common/system_error.hpp"

namespace pexlor::system {

std::string system_message(std::uint32_t) { return {}; }
std::uint32_t last_error_code() { return 0; }

}  // namespace pexlor::system
#endif
