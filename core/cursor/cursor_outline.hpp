#pragma once
// The outline drawn under a cursor picture.
#include <cstdint>
#include <span>
#include <vector>

namespace pexlor::core {

// For a side x side square whose mask holds the picture's alpha (0 where
// there is no picture), the outline alpha of every pixel:
//   round(coverage * (1 - mask / 255) * outline_alpha), clamped to 0 .. 255,
// where coverage is the largest clamp((radius + 1) - distance, 0, 1) over the
// picture pixels at most `radius` away on each axis. That largest value comes
// from the nearest such pixel, so distances are found with row and column
// sweeps in O(side^2) plus a short search near the picture, instead of
// visiting a window around every picture pixel.
//
// One painter serves every frame of a cursor and keeps its buffers between them.
class OutlinePainter {
public:
    OutlinePainter(std::uint32_t side, std::uint32_t radius, std::uint8_t outline_alpha);

    // `mask` holds side * side bytes; the result stays valid until the next call.
    std::span<const std::uint8_t> paint(std::span<const std::uint8_t> mask);

private:
    std::size_t side_;
    std::uint16_t reach_;
    std::uint8_t outline_alpha_;
    std::vector<double> coverage_by_squared_distance_;
    std::vector<std::uint16_t> row_distance_;
    std::vector<std::uint16_t> column_distance_;
    std::vector<std::uint8_t> alphas_;
};

}  // namespace pexlor::core
