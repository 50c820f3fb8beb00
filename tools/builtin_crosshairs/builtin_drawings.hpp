#pragma once
// Draws the fourteen picture built-ins of the crosshair library, pixel by
// pixel, and the contact sheet of the whole library for review.
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"

namespace pexlor::tools {

struct BuiltinDrawing {
    std::string_view file;  // core/store/builtin/<file>.png
    core::Raster raster;    // 64 x 64
};

// In library order, with the file names of core::builtin_pictures.
std::vector<BuiltinDrawing> draw_builtin_pictures();

// All 24 built-ins in library order, 6 to a row, each doubled in size on a
// dark tile.
core::Raster contact_sheet(const std::vector<core::Raster>& library);

}  // namespace pexlor::tools
