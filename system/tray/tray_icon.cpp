/*
 * Produces the pictures handed to the platform's create_icon, either drawn here or converted from
 * a caller's RGBA bytes. Sizes are checked before any byte is copied. A refused picture comes back
 * as nullopt, on which the tray loop keeps its current icon.
 */
#include "system/tray/tray_icon.hpp"

namespace pexlor::system {

namespace {

// Times four bytes this is 0xFFFFFFFC, the largest whole-pixel byte count that fits in 32 bits.
constexpr std::uint64_t kMaxIconPixels = 0x3FFFFFFF;

// Bounds are inclusive: arms 7 wide and 21 long, centred on 16, around a 5 x 5 hole. In row 16,
// column 13 is painted and column 14 is not.
bool in_cross(int row, int column) {
    const bool vertical = column >= 13 && column <= 19 && row >= 6 && row <= 26;
    const bool horizontal = row >= 13 && row <= 19 && column >= 6 && column <= 26;
    const bool hole = row >= 14 && row <= 18 && column >= 14 && column <= 18;
    return (vertical || horizontal) && !hole;
}

}  // namespace

TrayIconPixels tray_placeholder_pixels() {
    constexpr int side = kTrayPlaceholderSide;
    TrayIconPixels icon{std::vector<std::uint8_t>(std::size_t{side} * side * 4, 0), side, side};
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            if (!in_cross(row, column)) continue;
            auto* pixel = &icon.bgra[(std::size_t(row) * side + column) * 4];
            pixel[0] = 255;
            pixel[1] = 200;
            pixel[2] = 0;
            pixel[3] = 255;
        }
    }
    return icon;
}

std::optional<std::size_t> tray_icon_pixel_count(std::uint32_t width, std::uint32_t height) {
    const auto signed_width = static_cast<std::int32_t>(width);
    const auto signed_height = static_cast<std::int32_t>(height);
    if (signed_width <= 0 || signed_height <= 0) return std::nullopt;
    // Widened before multiplying: in 32 bits 65536 x 32768 x 2 would wrap to 0 and pass the limit.
    const std::uint64_t count = std::uint64_t(width) * height;
    if (count > kMaxIconPixels) return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::optional<TrayIconPixels> tray_icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height) {
    const auto count = tray_icon_pixel_count(width, height);
    // For 3 x 3, 38 bytes also divide down to 9, so the remainder test is what refuses them.
    if (!count || rgba.size() / 4 != *count || rgba.size() % 4 != 0) return std::nullopt;
    TrayIconPixels icon{std::vector<std::uint8_t>(rgba.begin(), rgba.end()), static_cast<std::int32_t>(width),
                        static_cast<std::int32_t>(height)};
    for (std::size_t i = 0; i < icon.bgra.size(); i += 4) std::swap(icon.bgra[i], icon.bgra[i + 2]);
    return icon;
}

}  // namespace pexlor::system
