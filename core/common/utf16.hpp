#pragma once
// Text that Windows hands back as UTF-16 units, which need not be well formed.
#include <string>
#include <string_view>

namespace pexlor::core {

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

}  // namespace pexlor::core
