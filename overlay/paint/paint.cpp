/*
 * Blends capsules and rounded rectangles into a raster, judging each pixel by its centre. For a
 * capsule, visit_capsule finds the pixels and their scaled alpha, and the callback here only
 * blends them. The rectangle does its own inside test, so its pixels get the full colour or
 * nothing.
 */
#include "overlay/paint/paint.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::overlay {

using core::round_to;
using core::saturate_cast;

namespace {

// Alpha sits in the top byte. It is replaced, not multiplied, because visit_capsule has already
// scaled the colour's own alpha by the coverage.
core::RgbaColor with_alpha(core::RgbaColor colour, std::uint8_t alpha) {
    return (colour & 0x00FFFFFFu) | (static_cast<core::RgbaColor>(alpha) << 24);
}

}  // namespace

void paint_capsule(core::Raster& picture, double x0, double y0, double x1, double y1, double thickness,
                   core::RgbaColor colour) {
    paint_capsule_rows(picture, 0, x0, y0, x1, y1, thickness, colour);
}

void paint_capsule_rows(core::Raster& picture, std::int64_t top, double x0, double y0, double x1, double y1,
                        double thickness, core::RgbaColor colour) {
    // Only pixels inside the picture can change; the rest are skipped by blend_pixel anyway.
    visit_capsule(top, top + static_cast<std::int64_t>(picture.height) - 1, static_cast<std::int64_t>(picture.width), x0, y0,
                  x1, y1, thickness, static_cast<std::uint8_t>(colour >> 24), [&](std::int64_t col, std::int64_t row, std::uint8_t alpha) {
                      // Rows arrive in the whole picture's coordinates and are shifted into the
                      // band: with top at 100, row 103 lands in band row 3.
                      core::blend_pixel(picture, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row - top),
                                        with_alpha(colour, alpha));
                  });
}

void fill_rounded_rect(core::Raster& picture, double x, double y, double w, double h, double radius,
                       core::RgbaColor colour) {
    // The ranges take in each pixel the rectangle touches: x = 2.5 and w = 3 give columns 2 to 5.
    // Subtracting a 64-bit 1 keeps a value saturated at the 32-bit minimum from overflowing.
    const auto col_lo = saturate_cast<std::int32_t>(std::floor(x));
    const auto col_hi = saturate_cast<std::int32_t>(std::ceil(x + w)) - std::int64_t{1};
    const auto row_lo = saturate_cast<std::int32_t>(std::floor(y));
    const auto row_hi = saturate_cast<std::int32_t>(std::ceil(y + h)) - std::int64_t{1};
    if (col_hi < col_lo || row_hi < row_lo) return;
    // The corners can't be larger than half the shorter side, or they would overlap: a 10 x 4
    // rectangle asked for radius 8 gets 2. A negative radius counts as 0.
    const double r = std::min(std::min(w, h) * 0.5, std::max(radius, 0.0));
    const double xl = x + r;
    const double xr = (x + w) - r;
    const double yt = y + r;
    const double yb = (y + h) - r;
    const double r2 = r * r;
    auto inside = [&](double px, double py) {
        if (!(x <= px && px < x + w && y <= py && py < y + h)) return false;
        if (py < yt) {
            if (px < xl) return (px - xl) * (px - xl) + (py - yt) * (py - yt) <= r2;
            if (px < xr) return true;
            return (px - xr) * (px - xr) + (py - yt) * (py - yt) <= r2;
        }
        // Between yt and yb the side columns are wholly inside; only below yb does the bottom
        // corner's circle decide.
        if (px < xl) return py < yb || (px - xl) * (px - xl) + (py - yb) * (py - yb) <= r2;
        if (px < xr) return true;
        return py < yb || (px - xr) * (px - xr) + (py - yb) * (py - yb) <= r2;
    };
    const std::int64_t first_row = std::max<std::int64_t>(row_lo, 0);
    const std::int64_t last_row = std::min<std::int64_t>(row_hi, static_cast<std::int64_t>(picture.height) - 1);
    const std::int64_t first_col = std::max<std::int64_t>(col_lo, 0);
    const std::int64_t last_col = std::min<std::int64_t>(col_hi, static_cast<std::int64_t>(picture.width) - 1);
    for (std::int64_t row = first_row; row <= last_row; ++row)
        for (std::int64_t col = first_col; col <= last_col; ++col)
            if (inside(static_cast<double>(col) + 0.5, static_cast<double>(row) + 0.5))
                core::blend_pixel(picture, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row), colour);
}

}  // namespace pexlor::overlay
