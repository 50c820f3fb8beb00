/*
 * Draws the crosshair shape a key names, as calls on the raster primitives around one whole-pixel
 * centre. The cross kinds first settle whole-pixel bars and fill them as rectangles, which keeps
 * opposite arms equally long; the other kinds hand doubles to the line, disc and ring primitives.
 * Clipping is left to those primitives, so a shape larger than the raster is cut at its edges.
 */
#include "core/raster/shapes.hpp"

#include <cmath>

#include "core/common/numeric.hpp"
#include "core/raster/at_least.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::core {
namespace {

// Handed back as a double, which holds any int32 exactly, so later sums such as hlo + w cannot
// overflow an int.
double saturated_int(double value) { return saturate_cast<std::int32_t>(value); }

// Columns x0..x1 by rows y0..y1 (ends excluded), all whole numbers.
void fill_span(Raster& raster, double x0, double x1, double y0, double y1, RgbaColor color) {
    fill_rect(raster, x0, y0, x1 - x0, y1 - y0, color);
}

// The bars of cross and tcross in whole pixels around the centre.
struct Bars {
    // w is the bar thickness, hlo the first row of the horizontal bar and vlo the first column of
    // the vertical one. xl..xr and yt..yb are the outer ends, the higher one excluded.
    double w, hlo, vlo, xl, xr, yt, yb;
    double x_end, x_start, y_end, y_start;  // inner ends, used with a gap
};

Bars cross_bars(double cx, double cy, double s, double h, double t) {
    Bars b;
    b.w = saturated_int(at_least(round_half_away(t), 1.0));
    b.hlo = saturated_int(round_half_away(cy - b.w / 2));
    b.vlo = saturated_int(round_half_away(cx - b.w / 2));
    // Arms are measured from the middle of the placed bar, not from cx and cy. For cx = 50, t = 3
    // and s = 10, vlo is 49 and vmid 50.5, so xl = 40 and xr = 61: ten columns on each side of
    // column 50.
    const double hmid = b.hlo + b.w / 2, vmid = b.vlo + b.w / 2;
    b.xl = saturated_int(std::floor(vmid - s));
    b.xr = saturated_int(std::ceil(vmid + s));
    b.yt = saturated_int(std::floor(hmid - s));
    b.yb = saturated_int(std::ceil(hmid + s));
    b.x_end = saturated_int(std::floor(vmid - h));
    b.x_start = saturated_int(std::ceil(vmid + h));
    b.y_end = saturated_int(std::floor(hmid - h));
    b.y_start = saturated_int(std::ceil(hmid + h));
    return b;
}

void draw_cross(Raster& r, double cx, double cy, const ShapeParams& p, RgbaColor color, bool stem_only) {
    // Half the gap lies on each side of the middle; a gap reaching the arm ends leaves nothing to
    // draw.
    const double h = at_least(p.gap, 0.0) * 0.5;
    if (h >= p.size) return;
    const Bars b = cross_bars(cx, cy, p.size, h, p.thickness);
    const double h_rows_end = b.hlo + b.w, v_cols_end = b.vlo + b.w;
    // Two unbroken bars. For tcross the upright stops at the lower edge of the horizontal bar, so
    // nothing hangs below it.
    if (h <= 0) {
        fill_span(r, b.xl, b.xr, b.hlo, h_rows_end, color);
        fill_span(r, b.vlo, v_cols_end, b.yt, stem_only ? h_rows_end : b.yb, color);
        return;
    }
    fill_span(r, b.xl, b.x_end, b.hlo, h_rows_end, color);
    fill_span(r, b.x_start, b.xr, b.hlo, h_rows_end, color);
    fill_span(r, b.vlo, v_cols_end, b.yt, b.y_end, color);
    if (!stem_only) fill_span(r, b.vlo, v_cols_end, b.y_start, b.yb, color);
}

void draw_diagonal(Raster& r, double cx, double cy, const ShapeParams& p, RgbaColor color) {
    // Half the gap is taken on each axis: size 10 with gap 4 runs a stroke between offsets 10 and
    // 2 in both x and y.
    const double s = p.size, t = p.thickness, h = at_least(p.gap, 0.0) * 0.5;
    draw_line(r, cx - s, cy - s, cx - h, cy - h, t, color);
    draw_line(r, cx + h, cy - h, cx + s, cy - s, t, color);
    draw_line(r, cx - s, cy + s, cx - h, cy + h, t, color);
    draw_line(r, cx + h, cy + h, cx + s, cy + s, t, color);
}

// Two strokes leave each corner of the square for points on the axes, giving four V shapes that
// point inwards. The gap counts in full here, not halved.
void draw_chevron(Raster& r, double cx, double cy, const ShapeParams& p, RgbaColor color) {
    const double s = p.size, t = p.thickness, g = at_least(p.gap, 0.0);
    draw_line(r, cx - s, cy - s, cx, cy - g, t, color);
    draw_line(r, cx + s, cy - s, cx, cy - g, t, color);
    draw_line(r, cx - s, cy + s, cx, cy + g, t, color);
    draw_line(r, cx + s, cy + s, cx, cy + g, t, color);
    draw_line(r, cx - s, cy - s, cx - g, cy, t, color);
    draw_line(r, cx - s, cy + s, cx - g, cy, t, color);
    draw_line(r, cx + s, cy - s, cx + g, cy, t, color);
    draw_line(r, cx + s, cy + s, cx + g, cy, t, color);
}

void draw_ray3(Raster& r, double cx, double cy, const ShapeParams& p, RgbaColor color) {
    // cos and sin of k * 2pi/3 - pi/2 in doubles; the exact -1 and the
    // negative cosine are applied as subtractions.
    constexpr double c0 = 6.123031769111886e-17;
    constexpr double c1 = 0.8660254037844387, s1 = 0.49999999999999983;
    constexpr double c2 = 0.8660254037844385, s2 = 0.5000000000000003;
    // One ray goes straight up, the others to the lower right and lower left, as y grows
    // downwards. At size 10 the second ends about 8.66 right of the centre and 5 below it.
    const double s = p.size, t = p.thickness, g = p.gap;
    draw_line(r, cx + g * c0, cy - g, cx + s * c0, cy - s, t, color);
    draw_line(r, cx + g * c1, cy + g * s1, cx + s * c1, cy + s * s1, t, color);
    draw_line(r, cx - c2 * g, cy + g * s2, cx - c2 * s, cy + s * s2, t, color);
}

}  // namespace

void draw_shape(Raster& raster, std::string_view key, RgbaColor color, const ShapeParams& params) {
    // 101 columns have their middle at 50; 100 columns have it at 49.5, which rounds to 50.
    const double cx = round_half_away((static_cast<double>(raster.width) - 1) * 0.5);
    const double cy = round_half_away((static_cast<double>(raster.height) - 1) * 0.5);
    const double s = params.size, t = params.thickness;
    if (key == "cross") {
        draw_cross(raster, cx, cy, params, color, false);
    } else if (key == "tcross") {
        draw_cross(raster, cx, cy, params, color, true);
    } else if (key == "diagonal") {
        draw_diagonal(raster, cx, cy, params, color);
    } else if (key == "chevron") {
        draw_chevron(raster, cx, cy, params, color);
    } else if (key == "ray3") {
        draw_ray3(raster, cx, cy, params, color);
    } else if (key == "dots2") {
        const double radius = at_least(t, 1.0);
        fill_circle(raster, cx - s, cy, radius, color);
        fill_circle(raster, cx + s, cy, radius, color);
    } else if (key == "dot") {
        // Size 0 still gives radius 0.5, which covers just the centre pixel.
        fill_circle(raster, cx, cy, at_least(s, 0.5), color);
    } else if (key == "circle") {
        ring_circle(raster, cx, cy, s, t, color);
    } else if (key == "square") {
        ring_square(raster, cx, cy, s, t, color);
    } else if (key == "predator") {
        const double radius = at_least(t, 1.0);
        fill_circle(raster, cx, cy, radius, color);
        fill_circle(raster, cx - s, cy - s, radius, color);
        fill_circle(raster, cx + s, cy - s, radius, color);
    }
}

}  // namespace pexlor::core
