#pragma once
// Windows' own registry status numbers, shared by the rules over the
// registry so the messages can quote them.
#include <cstdint>

namespace pexlor::system {

inline constexpr std::int32_t kStatusSuccess = 0;
inline constexpr std::int32_t kStatusFileNotFound = 2;

}  // namespace pexlor::system
