#pragma once
// The name a shared crosshair travels under.
#include <string>
#include <string_view>

namespace pexlor::core {

// Trimmed of Unicode White_Space at both ends and cut to its first 100
// scalar values (white space the cut leaves at the end stays); "Shared
// crosshair" when nothing is left.
std::string sanitize_share_name(std::string_view name);

}  // namespace pexlor::core
