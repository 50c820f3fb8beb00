#pragma once
// RFC 4648 Base64 in the two forms the program stores and shares.
// Both decoders are strict: one text has exactly one byte sequence.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pexlor::core {

// Standard alphabet (+ /), padded with = to a multiple of four.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Refuses a length that is not a multiple of four, padding that is not the
// canonical one, characters outside the alphabet and non-zero unused bits.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// URL-safe alphabet (- _), never padded.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
// Refuses any =, characters outside the alphabet, a length of 4n+1 and
// non-zero unused bits.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace pexlor::core
