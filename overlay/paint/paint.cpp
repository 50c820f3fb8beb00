#include "overlay/paint/paint.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::overlay {

using core::round_to;
using core::saturate_cast;

namespace {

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
    const double hw = std::max(thickness * 0.5, 0.5);
    const double m = hw + 1.0;
    const auto col_lo = saturate_cast<std::int32_t>(std::floor(std::min(x0, x1) - m));
    const auto col_hi = saturate_cast<std::int32_t>(std::ceil(std::max(x0, x1) + m));
    const auto row_lo = saturate_cast<std::int32_t>(std::floor(std::min(y0, y1) - m));
    const auto row_hi = saturate_cast<std::int32_t>(std::ceil(std::max(y0, y1) + m));
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    const double colour_alpha = static_cast<double>(colour >> 24);
    // Squared distances that settle the coverage without hypot: beyond the
    // outer one it is 0, within the inner one 1. The relative margins are
    // millions of times hypot's rounding, so every pixel gets the coverage
    // hypot gives it; only the soft edge needs it.
    const double outer2 = (hw + 0.5) * (hw + 0.5) * (1.0 + 1e-9);
    const double inner2 = (hw - 0.5) * (hw - 0.5) * (1.0 - 1e-9);
    // Only pixels inside the picture can change; the rest are skipped by blend_pixel anyway.
    const std::int64_t first_row = std::max<std::int64_t>(row_lo, top);
    const std::int64_t last_row = std::min<std::int64_t>(row_hi, top + static_cast<std::int64_t>(picture.height) - 1);
    const std::int64_t first_col = std::max<std::int64_t>(col_lo, 0);
    const std::int64_t last_col = std::min<std::int64_t>(col_hi, static_cast<std::int64_t>(picture.width) - 1);
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        for (std::int64_t col = first_col; col <= last_col; ++col) {
            const double px = static_cast<double>(col) + 0.5;
            const double py = static_cast<double>(row) + 0.5;
            double t = length2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double qx = x0 + t * dx;
            const double qy = y0 + t * dy;
            const double d2 = (px - qx) * (px - qx) + (py - qy) * (py - qy);
            if (d2 >= outer2) continue;
            const double coverage = d2 <= inner2 ? 1.0 : std::clamp(hw + 0.5 - std::hypot(px - qx, py - qy), 0.0, 1.0);
            if (!(coverage > 0.0)) continue;
            const auto alpha = static_cast<std::uint8_t>(std::clamp(round_to<std::int32_t>(coverage * colour_alpha), 0, 255));
            if (alpha != 0)
                core::blend_pixel(picture, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row - top),
                                  with_alpha(colour, alpha));
        }
    }
}

void fill_rounded_rect(core::Raster& picture, double x, double y, double w, double h, double radius,
                       core::RgbaColor colour) {
    const auto col_lo = saturate_cast<std::int32_t>(std::floor(x));
    const auto col_hi = saturate_cast<std::int32_t>(std::ceil(x + w)) - std::int64_t{1};
    const auto row_lo = saturate_cast<std::int32_t>(std::floor(y));
    const auto row_hi = saturate_cast<std::int32_t>(std::ceil(y + h)) - std::int64_t{1};
    if (col_hi < col_lo || row_hi < row_lo) return;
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
