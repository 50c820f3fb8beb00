#pragma once
// UTF-8 as the program counts and cuts names: by Unicode scalar values.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::core {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Decodes the scalar value at text[pos] and advances pos past it; none (pos
// unchanged) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& pos);

// Appends the UTF-8 bytes of one scalar value (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t scalar);

// Number of scalar values in a well-formed text.
std::size_t count_scalars(std::string_view text);

// The first `count` scalar values of a well-formed text (all of it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace pexlor::core
