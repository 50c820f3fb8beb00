#pragma once
// The ten parametric crosshair shapes, drawn into the middle of a raster.
#include <string_view>

#include "core/raster/raster_types.hpp"

namespace pexlor::core {

struct ShapeParams {
    double size = 0;       // extent from the centre: arm length, radius, half side, dot offset
    double thickness = 0;  // stroke width; the dot radius of dots2 and predator
    double gap = 0;        // empty space at the centre

    friend bool operator==(const ShapeParams&, const ShapeParams&) = default;
};

// Keys (case-sensitive): cross, tcross, diagonal, chevron, ray3, dots2, dot,
// circle, square, predator. Any other key draws nothing.
void draw_shape(Raster& raster, std::string_view key, RgbaColor color, const ShapeParams& params);

}  // namespace pexlor::core
