#pragma once
// The dynamic ring, drawn into the crosshair's straight-alpha window picture
// around the unrounded anchor, after the gap and before the conversion.
#include "core/raster/raster_types.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

// The ring's colour: its RGB with the alpha that `opacity` gives; the
// colour's own alpha is ignored.
core::RgbaColor ring_colour(const RingSettings& ring);

// How far from the anchor any pixel of the ring can lie, for every shape
// and thickness: the box the window picture's extent must take in.
double ring_reach(const RingSettings& ring, double radius);

// Nothing unless the ring is enabled and the radius is above 0.
void draw_dynamic_ring(core::Raster& picture, double anchor_x, double anchor_y, const RingSettings& ring,
                       double radius);

}  // namespace pexlor::overlay
