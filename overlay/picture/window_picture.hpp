#pragma once
// The picture a layered window shows, and the largest one any window is
// given: what every room that draws a window shares.
#include <cstdint>
#include <vector>

namespace pexlor::overlay {

struct ScreenSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A box of pixels, max exclusive.
struct PixelBox {
    std::uint64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    bool empty() const { return min_x >= max_x || min_y >= max_y; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Straight-alpha RGBA window picture, anchor in window coordinates and the
// window's screen position.
struct CrosshairPicture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double anchor_x = 0.0;
    double anchor_y = 0.0;
    // Every pixel outside it is transparent zero, so presenting converts only
    // this box.
    PixelBox extent;
    // Per row, 1 when its bytes are those of the row above (a scaled picture
    // repeats its rows), so presenting converts it once.
    std::vector<std::uint8_t> row_repeats;
};

// The largest picture a window is given: a side of 16384 px, 64 Mpx in all.
inline constexpr std::uint64_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;
bool picture_size_allowed(std::uint64_t width, std::uint64_t height);

}  // namespace pexlor::overlay
