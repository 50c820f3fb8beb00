/*
 * Rounds the bounding box to whole pixels first, then scales both sides by the tighter of its two
 * ratios.
 */
#include "core/picture/fit_size.hpp"

#include <algorithm>

#include "core/common/numeric.hpp"

namespace pexlor::core {

PictureSize fit_within_512(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t longer = std::max(width, height);
    // A zero side leaves here too, before it could divide below.
    if (longer <= kMaxUnscaledSide || width == 0 || height == 0) return {width, height};
    const double w = width, h = height;
    const double scale = static_cast<double>(kMaxUnscaledSide) / longer;
    const double box_w = std::max(1.0, round_half_away(scale * w));
    const double box_h = std::max(1.0, round_half_away(scale * h));
    // 513 x 300: box 512 x 299, ratio 299/300, width 511.29.
    const double ratio = std::min(box_w / w, box_h / h);
    return {std::max(1u, round_to<std::uint32_t>(w * ratio)), std::max(1u, round_to<std::uint32_t>(h * ratio))};
}

}  // namespace pexlor::core
