#pragma once
// Small drawing routines the overlay's pictures share.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/common/numeric.hpp"

#include "core/raster/raster_types.hpp"

namespace pexlor::overlay {

// Anti-aliased line of the given thickness with round caps and a one-pixel soft edge.
void paint_capsule(core::Raster& picture, double x0, double y0, double x1, double y1, double thickness,
                   core::RgbaColor colour);
// The same over rows [top, top + band.height) of a taller picture, held in
// `band`; the coordinates stay the whole picture's.
void paint_capsule_rows(core::Raster& band, std::int64_t top, double x0, double y0, double x1, double y1,
                        double thickness, core::RgbaColor colour);

// Each pixel of rows [first_row, last_row] and columns [0, width) the
// capsule blends, once and in drawing order, as blend(column, row, alpha)
// with `colour_alpha` scaled by its coverage, never 0: what
// paint_capsule_rows blends, for a caller that keeps the blends.
template <class Blend>
void visit_capsule(std::int64_t first_row, std::int64_t last_row, std::int64_t width, double x0, double y0, double x1,
                   double y1, double thickness, std::uint8_t colour_alpha, Blend blend) {
    using core::round_to;
    using core::saturate_cast;
    const double hw = std::max(thickness * 0.5, 0.5);
    const double m = hw + 1.0;
    const auto col_lo = saturate_cast<std::int32_t>(std::floor(std::min(x0, x1) - m));
    const auto col_hi = saturate_cast<std::int32_t>(std::ceil(std::max(x0, x1) + m));
    const auto row_lo = saturate_cast<std::int32_t>(std::floor(std::min(y0, y1) - m));
    const auto row_hi = saturate_cast<std::int32_t>(std::ceil(std::max(y0, y1) + m));
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double alpha = static_cast<double>(colour_alpha);
    // Squared distances that settle the coverage without hypot: beyond the
    // outer one it is 0, within the inner one 1. The relative margins are
    // millions of times hypot's rounding, so every pixel gets the coverage
    // hypot gives it; only the soft edge needs it.
    const double outer2 = (hw + 0.5) * (hw + 0.5) * (1.0 + 1e-9);
    const double inner2 = (hw - 0.5) * (hw - 0.5) * (1.0 - 1e-9);
    first_row = std::max<std::int64_t>(row_lo, first_row);
    last_row = std::min<std::int64_t>(row_hi, last_row);
    const std::int64_t first_col = std::max<std::int64_t>(col_lo, 0);
    const std::int64_t last_col = std::min<std::int64_t>(col_hi, width - 1);
    // A row farther from the segment's rows than the outer distance, with a
    // margin far above rounding, has no pixel that passes it.
    const double beyond2 = outer2 * (1.0 + 1e-6);
    // Along a row the offset from the nearest point of the segment mostly
    // repeats (all along a level one): the last one's alpha is kept.
    double kept_ex = std::numeric_limits<double>::quiet_NaN(), kept_ey = kept_ex;
    std::uint8_t kept_a = 0;
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        const double py = static_cast<double>(row) + 0.5;
        const double row_gap = std::max({0.0, std::min(y0, y1) - py, py - std::max(y0, y1)});
        if (row_gap * row_gap > beyond2) continue;
        for (std::int64_t col = first_col; col <= last_col; ++col) {
            const double px = static_cast<double>(col) + 0.5;
            double t = length2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x0 + t * dx);
            const double ey = py - (y0 + t * dy);
            const double d2 = ex * ex + ey * ey;
            if (d2 >= outer2) continue;
            if (ex != kept_ex || ey != kept_ey) {
                const double coverage = d2 <= inner2 ? 1.0 : std::clamp(hw + 0.5 - std::hypot(ex, ey), 0.0, 1.0);
                kept_a = coverage > 0.0
                             ? static_cast<std::uint8_t>(std::clamp(round_to<std::int32_t>(coverage * alpha), 0, 255))
                             : std::uint8_t{0};
                kept_ex = ex, kept_ey = ey;
            }
            if (kept_a != 0) blend(col, row, kept_a);
        }
    }
}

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
