#include "core/raster/color.hpp"

#include <array>
#include <cmath>
#include <string>

#include "core/common/numeric.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::core {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Two hex digits, or '+' and one digit (an explicit sign is accepted).
std::optional<std::uint8_t> hex_field(char first, char second) {
    const auto low = hex_digit(second);
    if (!low) return std::nullopt;
    if (first == '+') return low;
    const auto high = hex_digit(first);
    if (!high) return std::nullopt;
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

}  // namespace

std::optional<RgbaColor> parse_hex_color(std::string_view text) {
    std::string_view rest = trim_white_space(text);
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    for (const char c : rest)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    std::string fields;
    if (rest.size() == 8 || rest.size() == 6) {
        fields = rest;
    } else if (rest.size() == 3) {
        for (const char c : rest) fields += {c, c};
    } else {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 < fields.size(); ++i) {
        const auto field = hex_field(fields[i * 2], fields[i * 2 + 1]);
        if (!field) return std::nullopt;
        rgba[i] = *field;
    }
    return RgbaColor{rgba[0]} | RgbaColor{rgba[1]} << 8 | RgbaColor{rgba[2]} << 16 | RgbaColor{rgba[3]} << 24;
}

std::vector<std::uint8_t> to_premultiplied_bgra(std::span<const std::uint8_t> rgba, double opacity) {
    std::array<std::uint8_t, 256> new_alpha;
    for (unsigned a = 0; a < 256; ++a) new_alpha[a] = round_to<std::uint8_t>(a * opacity);
    std::vector<std::uint8_t> out(rgba.size());
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        const unsigned a = new_alpha[rgba[i + 3]];
        out[i] = static_cast<std::uint8_t>((rgba[i + 2] * a + 127) / 255);
        out[i + 1] = static_cast<std::uint8_t>((rgba[i + 1] * a + 127) / 255);
        out[i + 2] = static_cast<std::uint8_t>((rgba[i] * a + 127) / 255);
        out[i + 3] = static_cast<std::uint8_t>(a);
    }
    return out;
}

}  // namespace pexlor::core
