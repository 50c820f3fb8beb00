#pragma once
// Unicode's full lower-case mapping (not towlower: U+0130 becomes "i" and a
// combining dot, and nothing depends on the locale).
#include <string>
#include <string_view>

namespace pexlor::core {

// Bytes that are not well-formed UTF-8 are copied as they are.
std::string to_lower_full(std::string_view text);

}  // namespace pexlor::core
