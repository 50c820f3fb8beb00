#pragma once
// The review sheet of the built-in library: every picture doubled in size on
// a dark tile, its name below in a small pixel font, six to a row.
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"

namespace pexlor::tools {

struct SheetEntry {
    std::string_view name;
    core::Raster raster;
};

core::Raster contact_sheet(const std::vector<SheetEntry>& entries);

}  // namespace pexlor::tools
