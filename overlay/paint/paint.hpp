#pragma once
// Small drawing routines the overlay's pictures share.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/raster/raster_types.hpp"

namespace pexlor::overlay {

// Anti-aliased line of the given thickness with round caps and a one-pixel soft edge.
void paint_capsule(core::Raster& picture, double x0, double y0, double x1, double y1, double thickness,
                   core::RgbaColor colour);
// The same over rows [top, top + band.height) of a taller picture, held in
// `band`; the coordinates stay the whole picture's.
void paint_capsule_rows(core::Raster& band, std::int64_t top, double x0, double y0, double x1, double y1,
                        double thickness, core::RgbaColor colour);

// Hard-edged rounded rectangle; the colour's alpha gives the translucency.
void fill_rounded_rect(core::Raster& picture, double x, double y, double w, double h, double radius,
                       core::RgbaColor colour);

// The alpha of pixel (x, y) of `length` bytes of RGBA rows `width` wide; 0
// past the end (a frame shorter than its size counts as transparent there).
inline std::uint8_t alpha_at(const std::uint8_t* pixels, std::size_t length, std::uint64_t width, std::uint64_t x,
                             std::uint64_t y) {
    const std::uint64_t offset = (y * width + x) * 4 + 3;
    return offset < length ? pixels[offset] : 0;
}

// The centre, in pixel-edge coordinates, of the run of opaque pixels through
// the start pixel along a row (along_column false) or a column; none when the
// start pixel is transparent. The caller guarantees the start lies inside and
// that `pixels` covers width * height RGBA pixels.
std::optional<double> scan_opaque_extent(const std::uint8_t* pixels, std::size_t length, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t line, std::uint32_t start,
                                         bool along_column);

}  // namespace pexlor::overlay
