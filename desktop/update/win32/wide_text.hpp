#pragma once
// The system's UTF-16 texts as UTF-8, for the update backends.
#include <string>
#include <string_view>

#include "core/common/utf16.hpp"

namespace pexlor::desktop {

// Without the line ends and NULs that messages and headers end with.
inline std::string utf8_text(std::wstring_view text) {
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\0')) text.remove_suffix(1);
    return core::wide_to_utf8_lossy(text);
}

}  // namespace pexlor::desktop
