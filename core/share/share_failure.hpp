#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pexlor::core {

// A refused share code or crosshair file, with the message the user sees.
inline std::unexpected<std::string> share_failure(std::string_view message) {
    return std::unexpected(std::string(message));
}

}  // namespace pexlor::core
