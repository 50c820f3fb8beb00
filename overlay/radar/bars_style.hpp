#pragma once
// The bars style's layout: a base line and 32 upright bars a side.
#include <vector>

#include "overlay/radar/radar_geometry.hpp"

namespace pexlor::overlay::radar {

// In drawing order: the base line, then the bars from the centre out, each left bar before its right one.
std::vector<DotLine> bars_style_lines(const AudioOverlay& audio, const Panel& p);

}  // namespace pexlor::overlay::radar
