#pragma once
// The outline drawn under a cursor picture.
#include <cstdint>
#include <span>
#include <vector>

namespace pexlor::core {

// For a side x side square whose `mask` holds the picture's alpha (0 where
// there is no picture), the outline alpha of every pixel:
//   round(coverage * (1 - mask / 255) * outline_alpha), clamped to 0 .. 255,
// where coverage is the largest clamp((radius + 1) - distance, 0, 1) over the
// picture pixels at most `radius` away on each axis. That largest value comes
// from the nearest such pixel, so the square's distances are found in
// O(side^2 * radius) instead of visiting a window around every picture pixel.
std::vector<std::uint8_t> outline_alphas(std::span<const std::uint8_t> mask, std::uint32_t side,
                                         std::uint32_t radius, std::uint8_t outline_alpha);

}  // namespace pexlor::core
