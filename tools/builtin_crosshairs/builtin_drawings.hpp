#pragma once
// Draws the fourteen picture built-ins of the crosshair library, pixel by
// pixel.
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"

namespace pexlor::tools {

struct BuiltinDrawing {
    std::string_view file;  // core/builtin/pictures/<file>.png
    core::Raster raster;    // 64 x 64
};

// In library order, with the file names of core::builtin_pictures.
std::vector<BuiltinDrawing> draw_builtin_pictures();

}  // namespace pexlor::tools
