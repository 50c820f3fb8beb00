#include "overlay/ring/ring_drawing.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::overlay {

core::RgbaColor ring_colour(const RingSettings& ring) {
    // Written so that a NaN opacity stays NaN and rounds to 0.
    const double opacity = std::min(std::max(ring.opacity, 0.0), 1.0);
    const std::uint32_t alpha = core::round_to<std::uint8_t>(opacity * 255.0);
    return (ring.colour & 0x00FFFFFFu) | (alpha << 24);
}

double ring_reach(const RingSettings& ring, double radius) {
    // Circle: radius + thickness / 2; cross arms: radius + half the line;
    // square: the half-size radius + thickness / 2 plus its last pixel. Two
    // pixels more cover the rounding of every bound.
    return std::fabs(radius) + std::fmax(std::fabs(ring.thickness), 1.0) + 2.0;
}

void draw_dynamic_ring(core::Raster& picture, double anchor_x, double anchor_y, const RingSettings& ring,
                       double radius) {
    if (!ring.enabled || !(radius > 0.0)) return;
    const core::RgbaColor colour = ring_colour(ring);
    switch (ring.shape) {
        case RingShape::ring:
            core::ring_circle(picture, anchor_x, anchor_y, radius, ring.thickness, colour);
            break;
        case RingShape::cross:
            core::draw_cross_arms(picture, anchor_x, anchor_y, radius, ring.thickness, colour);
            break;
        default:
            core::ring_square(picture, anchor_x, anchor_y, radius + ring.thickness * 0.5, ring.thickness, colour);
            break;
    }
}

}  // namespace pexlor::overlay
