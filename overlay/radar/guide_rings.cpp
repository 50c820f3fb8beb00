/*
 * Draws the hard ring with a blender made per call, so its stored clear-pixel result never
 * outlives the colour.
 */
#include "overlay/radar/guide_rings.hpp"

namespace pexlor::overlay::radar {

void hard_ring_rows(const PictureRows& rows, double c, double r, core::RgbaColor base) {
    OneColourBlender blender(base);
    visit_hard_ring(rows, c, r, [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) { blender.blend(rows, x, y, alpha); });
}

}  // namespace pexlor::overlay::radar
