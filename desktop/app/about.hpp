/*
 * Holds the program's name and its version, taken from the PEXLOR_VERSION macro.
 */
#pragma once
#include <string_view>

namespace pexlor::desktop {

inline constexpr std::string_view kProgramName = "Pexlor";
inline constexpr std::string_view kProgramVersion = PEXLOR_VERSION;

}  // namespace pexlor::desktop
