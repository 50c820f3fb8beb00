/*
 * Decodes, writes, checks and measures UTF-8 by scalar value. decode_utf8_at holds the rules for
 * well-formed text, and is_valid_utf8 adds a fast path for ASCII in front of it. count_scalars and
 * first_scalars do not decode at all: they find the start of each scalar by its lead byte, which
 * is right only for text already known to be well formed.
 */
#include "core/common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace pexlor::core {

std::optional<char32_t> decode_utf8_at(std::string_view text, std::size_t& pos) {
    const std::size_t size = text.size();
    if (pos >= size) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return static_cast<char32_t>(lead);
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms of ASCII, and leads above F4 only values past
    // U+10FFFF, so neither range is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // pos is below size here, so the subtraction cannot wrap, and the loop below stays inside the
    // text.
    if (size - pos < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 80 80 has the right shape but
    // decodes to 0, below the minimum 0x800 for three bytes.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    // pos moves only after every check has passed, which is what lets callers handle a bad byte
    // from an unchanged position.
    pos += length;
    return value;
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view text) {
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of ASCII are the common case in names and store texts (the
        // pixel texts of a store run to tens of megabytes): eight at a time.
        while (pos + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, sizeof word);
            // A set high bit in any of the eight bytes means non-ASCII; the code below then
            // advances by one scalar before the fast loop is tried again.
            if (word & high_bits) break;
            pos += 8;
        }
        if (pos >= text.size()) break;
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_utf8_at(text, pos)) return false;
    }
    return true;
}

std::size_t count_scalars(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx; each other byte starts a scalar.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut falls on the lead byte of the first scalar too many, so no sequence is
            // split. With count 2, the bytes 61 C3 A9 62 are cut before 62.
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

}  // namespace pexlor::core
