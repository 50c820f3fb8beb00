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
    const std::uint8_t* in = rgba.data();
    std::uint8_t* dst = out.data();
    // (c * a + 127) / 255 without a division; exact for every byte c and a.
    const auto scaled = [](unsigned c, unsigned a) {
        const unsigned v = c * a + 127;
        return static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
    };
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        const unsigned a = new_alpha[in[i + 3]];
        // Crosshair rasters are mostly transparent; out is already zero there.
        if (a == 0) continue;
        dst[i] = scaled(in[i + 2], a);
        dst[i + 1] = scaled(in[i + 1], a);
        dst[i + 2] = scaled(in[i], a);
        dst[i + 3] = static_cast<std::uint8_t>(a);
    }
    return out;
}

}  // namespace pexlor::core
