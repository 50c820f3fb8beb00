#pragma once
// A picture on its way to becoming a mouse pointer, and the finished pointer.
#include <cstdint>
#include <vector>

#include "core/picture/rgba_frame.hpp"
#include "core/raster/raster_types.hpp"

namespace pexlor::core {

// Frames of one size, in display order; each meant to hold width * height * 4 bytes.
struct CursorSource {
    std::vector<RgbaFrame> frames;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct CursorBuildOptions {
    double opacity = 1.0;    // used clamped to 0.2 .. 1; 1 when not finite
    double hotspot_x = 0.0;  // fraction of the square: 0 leftmost pixel, 1 rightmost; NaN the middle
    double hotspot_y = 0.0;  // 0 top pixel, 1 bottom pixel
    std::uint32_t size = 0;  // side of the square; used clamped to 16 .. 256
    RgbaColor outline_color = 0;
    bool outline = false;
    bool large_source = false;  // triangle filter when set, else nearest neighbour
};

// Square frames of width == height pixels, straight alpha, one per source frame.
struct CursorImage {
    std::vector<RgbaFrame> frames;
    std::uint32_t hotspot_x = 0;
    std::uint32_t hotspot_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace pexlor::core
