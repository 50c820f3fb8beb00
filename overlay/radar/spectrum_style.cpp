/*
 * Turns each side's levels into 12 rays, mirrored about the vertical axis, and gives the radii
 * between which a hard ring's pixels lie.
 */
#include "overlay/radar/spectrum_style.hpp"

#include <algorithm>
#include <cmath>

namespace pexlor::overlay::radar {

std::vector<DotLine> spectrum_rays(const AudioOverlay& audio, const Panel& p) {
    std::vector<DotLine> rays;
    const double ri = 0.28 * p.R;
    for (const bool right : {false, true}) {
        for (std::size_t i = 0; i < 12; ++i) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 12);
            const double t = (static_cast<double>(i) + 0.5) / 12.0 * kPi;
            // 3 pi/2 and -pi/2 both point up; the first pair lies 7.5 degrees either side.
            const double angle = right ? -kPi / 2.0 + t : 3.0 * kPi / 2.0 - t;
            // Measured from the centre: level 0 ends at ri, level 1 at 0.96 R.
            const double length = static_cast<double>(v) * 0.68 * p.R + ri;
            const double ca = std::cos(angle), sa = std::sin(angle);
            rays.push_back({p.c + ca * ri, p.c + sa * ri, p.c + ca * length, p.c + sa * length, 2.25,
                            colour_for(p.base, p.accent, v), 255});
        }
    }
    return rays;
}

Radii hard_ring_radii(double r) { return {std::max(0.0, r - 0.5) - 1.0, r + 1.5}; }

}  // namespace pexlor::overlay::radar
