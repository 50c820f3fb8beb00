#pragma once
// The Unicode White_Space property, which the settings and share names trim
// by (not isspace: U+0085, U+00A0 and U+3000 count, and locale plays no part).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::core {

bool is_white_space(char32_t scalar);

// The text without White_Space at either end. Bytes that are not well-formed
// UTF-8 are kept, never trimmed.
std::string_view trim_white_space(std::string_view text);

bool contains_white_space(std::string_view text);

// The text with every White_Space scalar taken out, wherever it stands (bytes
// that are not well-formed UTF-8 are kept); none as soon as what is kept
// grows past max_bytes, so an outsized text is never copied whole.
std::optional<std::string> remove_white_space(std::string_view text, std::size_t max_bytes);

}  // namespace pexlor::core
