#pragma once
// What every decoded picture must satisfy, whatever the input was.
#include <cstdlib>
#include <expected>
#include <string>

#include "core/raster/raster_types.hpp"

namespace pexlor::core::fuzz {

inline void check_raster(const std::expected<Raster, std::string>& raster) {
    if (!raster) {
        if (raster.error().empty()) std::abort();
        return;
    }
    if (raster->width == 0 || raster->height == 0 || raster->width > 512 || raster->height > 512) std::abort();
    if (raster->pixels.size() != std::size_t{raster->width} * raster->height * 4) std::abort();
}

}  // namespace pexlor::core::fuzz
