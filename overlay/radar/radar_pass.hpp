#pragma once
// One radar pass over what the last kept: the parts the frame changes
// redrawn, everything else left as it was.
#include "overlay/radar/radar_cache.hpp"

namespace pexlor::overlay::radar {

// Draws the frame over the kept parts of a cache made for the payload's look.
void draw_pass(RadarBuffers& buffers, const AudioOverlay& audio);

}  // namespace pexlor::overlay::radar
