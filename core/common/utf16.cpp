/*
 * Converts between UTF-8 and UTF-16 by way of scalar values, leaving the UTF-8 side to
 * decode_utf8_at and append_utf8. Both directions back to UTF-8 share each_scalar and differ only
 * in the callback for a lone surrogate: the strict one stops the walk, the lossy one writes a
 * replacement and goes on.
 */
#include "core/common/utf16.hpp"

#include "core/common/utf8.hpp"

namespace pexlor::core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Calls `scalar` with each scalar value and `unpaired` at each lone surrogate.
template <typename Scalar, typename Unpaired>
bool each_scalar(std::u16string_view units, Scalar scalar, Unpaired unpaired) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
            // Each surrogate carries ten bits of the value less 0x10000. D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            scalar(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (is_high(unit) || is_low(unit)) {
            if (!unpaired()) return false;
        } else {
            scalar(unit);
        }
    }
    return true;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string units;
    // The byte count is enough room: no sequence yields more units than it has bytes, four bytes
    // giving two units at most.
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto scalar = decode_utf8_at(text, pos);
        // The decoder does not move pos on failure, so the comma expression steps one byte before
        // yielding the replacement.
        const char32_t value = scalar ? *scalar : (++pos, kReplacement);
        if (value >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(value));
        }
    }
    return units;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    if (!each_scalar(units, [&](char32_t scalar) { append_utf8(out, scalar); }, [] { return false; }))
        return std::nullopt;
    return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    each_scalar(
        units, [&](char32_t scalar) { append_utf8(out, scalar); },
        [&] {
            append_utf8(out, kReplacement);
            return true;
        });
    return out;
}

}  // namespace pexlor::core
