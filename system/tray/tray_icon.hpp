#pragma once
// The pictures the tray's icons are made from, in the layout of the icon's
// colour bitmap: top-down rows, bytes B, G, R, A, straight alpha.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pexlor::system {

struct TrayIconPixels {
    std::vector<std::uint8_t> bgra;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const TrayIconPixels&, const TrayIconPixels&) = default;
};

inline constexpr std::int32_t kTrayPlaceholderSide = 32;

// The icon shown until the program's own arrives: a cyan cross with an open centre.
TrayIconPixels tray_placeholder_pixels();

// The pixel count of a width x height icon; none unless both sides, read
// as signed 32-bit, are positive and the count is at most 0x3FFFFFFF.
std::optional<std::size_t> tray_icon_pixel_count(std::uint32_t width, std::uint32_t height);

// A SetIcon picture with red and blue exchanged; none when its sizes are
// refused or the byte count is not exactly pixels x 4.
std::optional<TrayIconPixels> tray_icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace pexlor::system
