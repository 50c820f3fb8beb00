#pragma once
// The spectrum style's layout: hard guide rings and 12 rays a side.
#include <vector>

#include "overlay/radar/radar_geometry.hpp"

namespace pexlor::overlay::radar {

// In drawing order: the left side's rays from the top, then the right side's.
std::vector<DotLine> spectrum_rays(const AudioOverlay& audio, const Panel& p);

// The radii a hard guide ring of radius r is looked for between, a pixel to spare each way.
struct Radii {
    double r_in, r_out;
};
Radii hard_ring_radii(double r);

}  // namespace pexlor::overlay::radar
