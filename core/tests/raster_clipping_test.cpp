// The primitives cut their loops to the raster (so huge figures from the
// settings cannot hang the caller). Here a plain reference walks each
// figure's whole extent, as the rules read, and both must give the same bytes.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::core {
namespace raster_clipping_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

namespace reference {

// Saturation makes every extent finite: 1e12 becomes INT32_MAX and NaN becomes 0.
std::int32_t to_int(double v) { return saturate_cast<std::int32_t>(v); }
// Written as v >= m so that NaN falls to the minimum: at_least(NaN, 1) is 1. std::max(v, m) would
// hand the NaN on.
double at_least(double v, double m) { return v >= m ? v : m; }

void fill_rect(Raster& r, double x, double y, double w, double h, RgbaColor c) {
    // Each edge is rounded by itself, not the size: x = -0.5 with w = 1 gives edges -1 and 1, so
    // two columns are filled.
    const std::int64_t x0 = to_int(std::round(x)), y0 = to_int(std::round(y));
    const std::int64_t x1 = to_int(std::round(x + w)), y1 = to_int(std::round(y + h));
    // Zero and negative sizes end here, and so does a far figure: at x = 1e12 both edges saturate
    // to INT32_MAX.
    if (y0 >= y1 || x0 >= x1) return;
    // Most coordinates may lie off the raster; the loop depends on blend_pixel ignoring those.
    for (std::int64_t py = y0; py < y1; ++py)
        for (std::int64_t px = x0; px < x1; ++px) blend_pixel(r, static_cast<std::int32_t>(px), static_cast<std::int32_t>(py), c);
}

void fill_circle(Raster& r, double cx, double cy, double radius, RgbaColor c) {
    // The bounds are inclusive and may be INT32_MAX, so the counters are 64-bit; a 32-bit one
    // would overflow on the step past the last value.
    const std::int64_t x0 = to_int(std::floor(cx - radius)), x1 = to_int(std::ceil(cx + radius));
    const std::int64_t y0 = to_int(std::floor(cy - radius)), y1 = to_int(std::ceil(cy + radius));
    if (y0 > y1 || x0 > x1) return;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
            // A pixel belongs to the disc when its distance from the centre is at most the radius.
            // With centre (4.3, 3.7) and radius 0.5 only (4, 4) qualifies, at 0.18 against 0.25.
            // Any NaN makes the comparison false, so nothing is drawn.
            if (radius * radius >= dx * dx + dy * dy) blend_pixel(r, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), c);
        }
}

void ring_circle(Raster& r, double cx, double cy, double radius, double thickness, RgbaColor c) {
    // Clamping the inner radius matters because it is squared below. Radius 1 with thickness 10
    // gives 1 - 5 = -4, which unclamped would cut a hole of radius 4 into what should be a full
    // disc.
    const double h = thickness * 0.5, outer = radius + h, inner = at_least(radius - h, 0);
    const std::int64_t x0 = to_int(std::floor(cx - outer)), x1 = to_int(std::ceil(cx + outer));
    const std::int64_t y0 = to_int(std::floor(cy - outer)), y1 = to_int(std::ceil(cy + outer));
    if (y0 > y1 || x0 > x1) return;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
            const double d2 = dx * dx + dy * dy;
            if (inner * inner <= d2 && d2 <= outer * outer)
                blend_pixel(r, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), c);
        }
}

void ring_square(Raster& r, double cx, double cy, double size, double thickness, RgbaColor c) {
    // The side is 2 * size + 1, so that the centre pixel has size pixels on each side: centre 4
    // and size 3 cover columns 1 to 7. The far bars start at centre + size - t + 1 to end on that
    // last column.
    const double t = at_least(thickness, 1), span = size + size + 1;
    // The qualified name is needed: lookup through the Raster argument would also find the
    // primitive under test. Bars overlap at the corners, where a translucent colour is therefore
    // blended twice, and the clipped version must do the same.
    reference::fill_rect(r, cx - size, cy - size, span, t, c);
    reference::fill_rect(r, cx - size, cy + size - t + 1, span, t, c);
    reference::fill_rect(r, cx - size, cy - size, t, span, c);
    reference::fill_rect(r, cx + size - t + 1, cy - size, t, span, c);
}

void draw_line(Raster& r, double x0, double y0, double x1, double y1, double thickness, RgbaColor c) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double a = std::fabs(dx), b = std::fabs(dy);
    // The longer axis sets the disc count, and the extra 1 keeps steps at least 1, so the division
    // below is never by zero. A line from (1, 1) to (9, 6) has steps = 9 and draws ten discs. A
    // NaN on one axis leaves the other to decide; NaN on both leaves steps NaN, which the test
    // below turns away.
    const double steps = std::ceil(std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b)) + 1;
    const double radius = at_least(thickness * 0.5, 0.5);
    if (!(steps >= 0)) return;
    // Both ends are included. Neighbouring discs overlap, so with a translucent colour the exact
    // number of discs shows in the bytes.
    for (double s = 0; s <= steps; s += 1) {
        const double t = s / steps;
        reference::fill_circle(r, dx * t + x0, t * dy + y0, radius, c);
    }
}

void draw_cross_arms(Raster& r, double cx, double cy, double radius, double thickness, RgbaColor c) {
    // The arms cover only the outer half of the radius: centre 4 and radius 6 draw the left arm
    // from -2 to 1 and the right one from 7 to 10. A negative radius gives inner = 0 and returns
    // below.
    const double inner = at_least(radius * 0.5, 0);
    if (inner >= radius) return;
    reference::draw_line(r, cx - radius, cy, cx - inner, cy, thickness, c);
    reference::draw_line(r, cx + inner, cy, cx + radius, cy, thickness, c);
    reference::draw_line(r, cx, cy - radius, cx, cy - inner, thickness, c);
    reference::draw_line(r, cx, cy + inner, cx, cy + radius, thickness, c);
}

}  // namespace reference

using Figure = std::function<void(Raster&, RgbaColor)>;
// Both functions draw the same figure with the same arguments, one through the primitive and one
// through the plain walk.
struct Case {
    std::string name;
    Figure clipped, unclipped;
};

Raster patterned(std::uint32_t w, std::uint32_t h) {
    // A translucent, varied background so the blend of every pixel matters.
    Raster r = create_raster(w, h).value();
    // The multiplication wraps on purpose to scatter the bits, and the mask clears the top one,
    // which keeps alpha at 0x7F or less. With a zero width the loop never runs, so i % w does not
    // divide by zero.
    for (std::uint32_t i = 0; i < w * h; ++i)
        set_pixel(r, i % w, i / w, (i * 2654435761u) & 0x7FFFFFFF);
    return r;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    const auto add = [&](std::string name, Figure clipped, Figure unclipped) {
        out.push_back({std::move(name), std::move(clipped), std::move(unclipped)});
    };
    using A4 = std::array<double, 4>;
    using A5 = std::array<double, 5>;
    // Sizes stay moderate because the plain walk visits every pixel of the extent; where 1e12
    // appears it is a position, and saturation shrinks that box to nothing. The lambdas copy a,
    // since it refers to a list that is gone once the loop ends.
    for (const A4& a : {A4{1, 1, 3, 2}, {-3, -2, 5, 5}, {10, 1, 4, 4}, {-0.5, 0, 1, 1}, {7.5, 9.5, 1e3, 1e3},
                        {1e12, 2, 3, 3}, {-1e12, 2, 3, 3}, {kNaN, 1, 2, 2}, {2, 2, kNaN, 1}, {2, 2, -3, 4}})
        add("fill_rect " + std::to_string(a[0]) + "," + std::to_string(a[1]),
            [a](Raster& r, RgbaColor c) { fill_rect(r, a[0], a[1], a[2], a[3], c); },
            [a](Raster& r, RgbaColor c) { reference::fill_rect(r, a[0], a[1], a[2], a[3], c); });
    // Circles take three numbers; the fourth is filler so that the rows can share one type.
    for (const A4& a : {A4{4, 4, 3, 0}, {-2, 5, 4, 0}, {9, 9, 2.5, 0}, {4.3, 3.7, 0.5, 0}, {-30, -30, 2, 0},
                        {1e12, 4, 1, 0}, {4, 4, 40, 0}, {kNaN, 4, 3, 0}, {4, 4, -1, 0}, {4, 4, kNaN, 0}})
        add("fill_circle " + std::to_string(a[0]) + "," + std::to_string(a[2]),
            [a](Raster& r, RgbaColor c) { fill_circle(r, a[0], a[1], a[2], c); },
            [a](Raster& r, RgbaColor c) { reference::fill_circle(r, a[0], a[1], a[2], c); });
    // Thickness 40 on radius 30 leaves a hole of radius 10 around (4, 4), which holds the whole
    // 11x9 raster, so nothing may be drawn. Thickness 10 on radius 1 is the opposite, a ring
    // without a hole.
    for (const A4& a : {A4{4, 4, 3, 1}, {-2, 5, 4, 2.5}, {9, 0, 6, 3}, {4, 4, 30, 40}, {4, 4, 1, 10},
                        {-1e12, 4, 1, 1}, {4, 4, kNaN, 1}, {4, 4, 3, kNaN}, {4, 4, -2, 1}})
        add("ring_circle " + std::to_string(a[0]) + "," + std::to_string(a[2]) + "," + std::to_string(a[3]),
            [a](Raster& r, RgbaColor c) { ring_circle(r, a[0], a[1], a[2], a[3], c); },
            [a](Raster& r, RgbaColor c) { reference::ring_circle(r, a[0], a[1], a[2], a[3], c); });
    // Size 20 with thickness 17 just grazes the 11x9 raster: the top bar ends on row 0 and the
    // bottom bar starts on row 8, the last one. An error of one pixel in the clipping would show.
    for (const A4& a : {A4{4, 4, 3, 1}, {0, 0, 5, 2}, {4, 4, 20, 17}, {-6, 3, 4, 1.5}, {1e12, 4, 3, 1},
                        {4, 4, 3, kNaN}, {kNaN, 4, 3, 1}})
        add("ring_square " + std::to_string(a[0]) + "," + std::to_string(a[2]) + "," + std::to_string(a[3]),
            [a](Raster& r, RgbaColor c) { ring_square(r, a[0], a[1], a[2], a[3], c); },
            [a](Raster& r, RgbaColor c) { reference::ring_square(r, a[0], a[1], a[2], a[3], c); });
    // The rows mix lines that cross, miss or only start outside the raster, a single point, and
    // wide lines whose many discs cover it again and again. Lengths stop near 2e4, about 20,000
    // discs for the plain walk.
    for (const A5& a : {A5{1, 1, 9, 6, 1}, {-5, -5, 20, 20, 3}, {12, -3, -4, 14, 2.5}, {-30, 4, 40, 5, 1},
                        {-1e4, 3, 1e4, 6, 1}, {3, -1e4, 5, 1e4, 4}, {-40, -40, -30, -20, 5}, {5, 5, 5, 5, 0},
                        {0, 0, 9, 9, 60}, {-200, 4, 200, 4, 30}, {1e12, 1e12, 1e12 + 5, 1e12, 2},
                        {2, kNaN, 8, 8, 1}, {kNaN, kNaN, kNaN, kNaN, 1}, {1, 1, 8, 8, kNaN}, {1, 2, 7, 2.4, -3}})
        add("draw_line " + std::to_string(a[0]) + "," + std::to_string(a[1]) + " to " + std::to_string(a[2]) + "," +
                std::to_string(a[3]) + " t " + std::to_string(a[4]),
            [a](Raster& r, RgbaColor c) { draw_line(r, a[0], a[1], a[2], a[3], a[4], c); },
            [a](Raster& r, RgbaColor c) { reference::draw_line(r, a[0], a[1], a[2], a[3], a[4], c); });
    for (const A4& a : {A4{4, 4, 6, 1}, {4, 4, 30, 3}, {-5, 4, 12, 2}, {4, 4, 300, 40}, {4, 4, kNaN, 1}, {4, 4, -1, 1}})
        add("draw_cross_arms " + std::to_string(a[2]) + "," + std::to_string(a[3]),
            [a](Raster& r, RgbaColor c) { draw_cross_arms(r, a[0], a[1], a[2], a[3], c); },
            [a](Raster& r, RgbaColor c) { reference::draw_cross_arms(r, a[0], a[1], a[2], a[3], c); });
    return out;
}

TEST(ClippedPrimitives, SameBytesAsWalkingTheWholeFigure) {
    // Alpha from opaque down to 1, because a skipped or repeated blend shows only when the colour
    // is not opaque.
    const RgbaColor colours[] = {0xFFFFFFFF, 0x80FF8040, 0x01FFFFFF, 0xFE102030};
    for (const auto& c : cases())
        for (const RgbaColor colour : colours)
            for (const auto& [w, h] : {std::pair{11u, 9u}, {1u, 1u}, {0u, 4u}}) {
                // Both start from the same background. The 1x1 and 0x4 rasters cover clipping to a
                // single pixel and to no columns at all.
                Raster clipped = patterned(w, h), unclipped = patterned(w, h);
                c.clipped(clipped, colour);
                c.unclipped(unclipped, colour);
                ASSERT_EQ(clipped, unclipped) << c.name << " colour " << std::hex << colour << " on " << w << "x" << h;
            }
}

// The fixed point of blending one colour again and again over `start`.
std::uint32_t saturated(std::uint32_t start, RgbaColor colour) {
    Raster one = create_raster(1, 1).value();
    set_pixel(one, 0, 0, start);
    // Starting from the complement guarantees a first pass; the loop then ends when one more blend
    // changes nothing.
    for (std::uint32_t before = ~get_pixel(one, 0, 0); before != get_pixel(one, 0, 0);) {
        before = get_pixel(one, 0, 0);
        blend_pixel(one, 0, 0, colour);
    }
    return get_pixel(one, 0, 0);
}

TEST(ClippedPrimitives, HugeFiguresFinish) {
    constexpr double kHuge = 1e12;
    const RgbaColor translucent = 0x40FF8040;
    Raster r = create_raster(64, 48).value();

    // From here on no plain walk is possible, so expected pixels are stated directly, and a
    // primitive that walked its whole extent would not finish in reasonable time.
    fill_rect(r, -kHuge, -kHuge, 2 * kHuge, 2 * kHuge, 0xFF0000FF);
    for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(get_pixel(r, i % 64, i / 64), 0xFF0000FFu);

    r = create_raster(64, 48).value();
    fill_circle(r, 32, 24, kHuge, translucent);
    // One blend over an empty pixel must leave the colour itself; a second blend would raise the
    // alpha above 0x40.
    for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(get_pixel(r, i % 64, i / 64), 0x40FF8040u);

    // The ring passes far outside; only its box was huge.
    r = create_raster(64, 48).value();
    ring_circle(r, 32, 24, kHuge, 1, translucent);
    ring_square(r, 32, 24, kHuge, 1, translucent);
    EXPECT_EQ(r, create_raster(64, 48).value());
    // Bars 1e12 thick: the right bar reaches far left, the left bar far right.
    ring_square(r, 32, 24, 10, kHuge, 0xFFFFFFFF);
    // Size 10 around row 24 puts the side bars on rows 14 to 34, so row 14 is filled out to column
    // 0 while row 13 stays empty.
    EXPECT_EQ(get_pixel(r, 0, 14), 0xFFFFFFFFu);
    EXPECT_EQ(get_pixel(r, 63, 30), 0xFFFFFFFFu);
    EXPECT_EQ(get_pixel(r, 0, 13), 0u);

    // A line of length 2e12 through the raster: only the discs near it draw.
    r = create_raster(64, 48).value();
    draw_line(r, -kHuge, 10, kHuge, 10, 1, 0xFFFFFFFF);
    // Disc centres lie slightly less than 1 apart, so each column has one within the radius of
    // 0.5; row 11 is a full pixel away and stays clear.
    for (int x = 0; x < 64; ++x) ASSERT_EQ(get_pixel(r, x, 10), 0xFFFFFFFFu) << x;
    EXPECT_EQ(get_pixel(r, 5, 11), 0u);

    // Arms from 5e11 to 1e12 away from the centre: nothing lands on the raster.
    r = create_raster(64, 48).value();
    draw_cross_arms(r, 32, 24, kHuge, 1, translucent);
    EXPECT_EQ(r, create_raster(64, 48).value());

    // A long line of discs that each cover the whole raster: every pixel ends
    // at the colour's fixed point, however many discs follow.
    r = create_raster(64, 48).value();
    draw_line(r, -kHuge, 24, kHuge, 24, kHuge, translucent);
    for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(get_pixel(r, i % 64, i / 64), saturated(0, translucent)) << i;

    r = create_raster(64, 48).value();
    // The reverse of the case above: only twelve discs, but each with a radius of 5e11, so the
    // cost of one disc has to be bounded too.
    draw_line(r, 0, 0, 10, 0, kHuge, 0xFF00FF00);
    for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(get_pixel(r, i % 64, i / 64), 0xFF00FF00u);
}

}  // namespace
}  // namespace raster_clipping_test
}  // namespace pexlor::core
