#pragma once
// UTF-8 and the UTF-16 units that Windows takes and hands back, which need not
// be well formed.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::core {

// Bytes that are not well-formed UTF-8 become U+FFFD, one for each byte.
std::u16string utf8_to_utf16(std::string_view text);
// None for an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view units);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

#ifdef _WIN32
// The same for the wide strings of the Win32 calls, whose wchar_t is a UTF-16 unit.
inline std::wstring utf8_to_wide(std::string_view text) {
    const auto units = utf8_to_utf16(text);
    return {units.begin(), units.end()};
}
inline std::u16string_view utf16_view(std::wstring_view wide) {
    return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}
inline std::string wide_to_utf8_lossy(std::wstring_view wide) { return utf16_to_utf8_lossy(utf16_view(wide)); }
#endif

}  // namespace pexlor::core
