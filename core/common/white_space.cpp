/*
 * Tests for Unicode white space and trims, finds or removes it in UTF-8 text. The text functions
 * walk forward with decode_utf8_at and step one byte at a time over malformed input, which counts
 * as ordinary text. trim_white_space returns a view into its argument, so the caller's text must
 * outlive the result.
 */
#include "core/common/white_space.hpp"

#include <algorithm>

#include "core/common/utf8.hpp"

namespace pexlor::core {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding moves a copy, so begin still points at the first scalar to keep when the loop
        // breaks.
        std::size_t next = begin;
        const auto scalar = decode_utf8_at(text, next);
        if (!scalar || !is_white_space(*scalar)) break;
        begin = next;
    }
    // Walk forward remembering where the last non-space scalar ended, so the
    // end is found without decoding UTF-8 backwards.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const auto scalar = decode_utf8_at(text, pos);
        if (!scalar) {
            // A malformed byte moves the end too, so spaces before it are inner ones and stay.
            // Text of nothing but white space never gets here: begin has reached the end and the
            // result is empty.
            ++pos;
            end = pos;
        } else if (!is_white_space(*scalar)) {
            end = pos;
        }
    }
    return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto scalar = decode_utf8_at(text, pos);
        if (!scalar) {
            ++pos;
        } else if (is_white_space(*scalar)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> remove_white_space(std::string_view text, std::size_t max_bytes) {
    std::string kept;
    kept.reserve(std::min(text.size(), max_bytes));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto scalar = decode_utf8_at(text, pos);
        // After this step pos - start is 1, so the lines below copy just the bad byte.
        if (!scalar) ++pos;
        else if (is_white_space(*scalar)) continue;
        // Tested before appending, so kept never exceeds max_bytes; a result of exactly that size
        // is still accepted.
        if (kept.size() + (pos - start) > max_bytes) return std::nullopt;
        kept.append(text.substr(start, pos - start));
    }
    return kept;
}

}  // namespace pexlor::core
