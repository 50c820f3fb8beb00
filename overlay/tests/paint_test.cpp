/*
 * Checks the drawing of capsules and rounded rectangles, and the search for a run of opaque
 * pixels, on small rasters read back pixel by pixel. Capsules are tested twice: against a few
 * alphas worked out by hand, and against a slow reference that draws the same shape from its
 * distance formula over an identical background. Positions are edge coordinates, so pixel n spans
 * n to n + 1 with its centre at n + 0.5, and the expected values rest on that.
 */
#include "overlay/paint/paint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::overlay {
namespace paint_test {
namespace {

// The result is dereferenced unchecked, so the size must be one that create_raster accepts.
core::Raster blank(std::uint32_t w, std::uint32_t h) { return *core::create_raster(w, h); }

std::uint8_t alpha(const core::Raster& r, std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(core::get_pixel(r, x, y) >> 24);
}

TEST(PaintCapsule, WidthCapsAndSoftEdge) {
    auto thin = blank(20, 20);
    // Coverage is half width + 0.5 - distance, limited to 0..1. Here that is 0.5 + 0.5 - 0.5 =
    // 0.5, and 0.5 * 255 = 127.5 rounds to 128.
    paint_capsule(thin, 2, 10, 18, 10, 0, 0xFFFFFFFFu);  // thickness 0: hw 0.5, one pixel wide
    // A line on the boundary y = 10: both neighbours' centres lie 0.5 away, coverage 0.5.
    EXPECT_EQ(alpha(thin, 10, 9), 128);
    EXPECT_EQ(alpha(thin, 10, 10), 128);
    EXPECT_EQ(alpha(thin, 10, 8), 0) << "1.5 away: coverage 0";
    auto disc = blank(20, 20);
    paint_capsule(disc, 10, 10, 10, 10, 3, 0xFFFFFFFFu);  // a disc of radius 1.5
    // Centre (9.5, 9.5) is 0.71 away: 1.5 + 0.5 - 0.71 = 1.29 is capped at 1, hence full alpha.
    EXPECT_EQ(alpha(disc, 9, 9), 255);
    EXPECT_EQ(alpha(disc, 11, 10), 107) << "centre (11.5, 10.5) is 1.58 away: coverage 0.42";
    EXPECT_EQ(alpha(disc, 13, 10), 0);
    auto none = blank(20, 20);
    paint_capsule(none, 2, 2, 18, 18, 4, 0x00FFFFFFu);
    EXPECT_EQ(none, blank(20, 20)) << "alpha 0 draws nothing";
}

// The capsule as defined: every pixel of its box measured with hypot.
void capsule_by_definition(core::Raster& picture, double x0, double y0, double x1, double y1, double thickness,
                           core::RgbaColor colour) {
    // Coverage reaches 0 at hw + 0.5 from the segment, so a margin of hw + 1 leaves no covered
    // pixel outside the box.
    const double hw = std::max(thickness * 0.5, 0.5), m = hw + 1.0;
    const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
    const auto lo_x = static_cast<std::int32_t>(std::floor(std::min(x0, x1) - m)), hi_x = static_cast<std::int32_t>(std::ceil(std::max(x0, x1) + m));
    const auto lo_y = static_cast<std::int32_t>(std::floor(std::min(y0, y1) - m)), hi_y = static_cast<std::int32_t>(std::ceil(std::max(y0, y1) + m));
    // The box is not clipped to the picture: the case starting at x -6 with thickness 2 begins at
    // column -8, which is passed on to blend_pixel.
    for (std::int32_t row = lo_y; row <= hi_y; ++row)
        for (std::int32_t col = lo_x; col <= hi_x; ++col) {
            const double px = col + 0.5, py = row + 0.5;
            // t is the nearest point of the segment, 0 at the first end and 1 at the second; the
            // clamp makes the round caps. A single point has length2 0 and would divide by zero,
            // so t is 0 there.
            const double t = std::clamp(length2 > 0.0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0, 0.0, 1.0);
            const double coverage = std::clamp(hw + 0.5 - std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)), 0.0, 1.0);
            if (!(coverage > 0.0)) continue;
            // Coverage scales the colour's own alpha, and the product is rounded once before
            // blending; rounding elsewhere would shift results by one.
            const auto a = static_cast<std::uint32_t>(std::clamp(core::round_to<std::int32_t>(coverage * (colour >> 24)), 0, 255));
            if (a != 0) core::blend_pixel(picture, col, row, (colour & 0x00FFFFFFu) | a << 24);
        }
}

// Angles, thicknesses (the thinnest, whole, half and odd ones), fractional
// and clipped ends and a single point, over a background they blend with.
TEST(PaintCapsule, EveryPixelAsHypotGivesIt) {
    struct Case {
        double x0, y0, x1, y1, thickness;
        core::RgbaColor colour;
    };
    const Case cases[] = {
        {4, 24, 44, 24, 3, 0xFF4080C0u},         {24, 4, 24, 44, 3, 0x8240C080u},
        {3.3, 5.7, 41.2, 38.9, 1, 0xFFFFFFFFu},  {40.5, 2.25, 6.75, 45.5, 4.7, 0xC0102030u},
        {10, 10, 30, 12, 0, 0xFF00FF00u},        {20.2, 20.7, 20.2, 20.7, 9, 0xFFFF0000u},
        {-6, 30, 60, 18, 2, 0x80FFFFFFu},        {12.5, 33.5, 37.5, 8.5, 1.5, 0xFF808080u},
        {24, 24, 24.4, 24.1, 6.2, 0x40FFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " thickness " << c.thickness);
        auto expected = blank(48, 48);
        // A translucent background that differs from pixel to pixel, so a blend at the wrong place
        // shows up. The largest channel value is 47 * 5 = 235, which still fits its byte.
        for (std::uint32_t y = 0; y < 48; ++y)
            for (std::uint32_t x = 0; x < 48; ++x) core::set_pixel(expected, x, y, 0x60000000u | (x * 5) << 8 | y * 5);
        auto painted = expected;
        capsule_by_definition(expected, c.x0, c.y0, c.x1, c.y1, c.thickness, c.colour);
        paint_capsule(painted, c.x0, c.y0, c.x1, c.y1, c.thickness, c.colour);
        EXPECT_EQ(painted.pixels, expected.pixels);
    }
}

TEST(FillRoundedRect, CornersRadiusBoundsAndEdges) {
    auto pill = blank(30, 20);
    // The limit is half the shorter side, 10 / 2. Centre (0.5, 0.5) is 6.4 from the corner's
    // centre (5, 5) and is cut; (0.5, 5.5) is 4.5 away and stays.
    fill_rounded_rect(pill, 0, 0, 20, 10, 50, 0xFFFFFFFFu);  // radius limited to 5
    EXPECT_EQ(alpha(pill, 0, 0), 0) << "corner cut";
    EXPECT_EQ(alpha(pill, 0, 5), 255) << "round end of radius 5";
    EXPECT_EQ(alpha(pill, 10, 0), 255);
    auto square = blank(10, 10);
    fill_rounded_rect(square, 1, 1, 4, 4, -3, 0xFFFFFFFFu);
    EXPECT_EQ(alpha(square, 1, 1), 255) << "negative radius: plain rectangle";
    EXPECT_EQ(alpha(square, 5, 5), 0);
    auto half = blank(5, 5);
    // Spans x 0.5 to 2.5. The centre at 0.5 counts as inside and the one at 2.5 does not, so
    // adjoining rectangles share no column.
    fill_rounded_rect(half, 0.5, 0, 2, 1, 0, 0xFFFFFFFFu);
    EXPECT_EQ(alpha(half, 0, 0), 255);
    EXPECT_EQ(alpha(half, 1, 0), 255);
    EXPECT_EQ(alpha(half, 2, 0), 0) << "centre 2.5 is not below x + w";
}

TEST(ScanOpaqueExtent, CentreOfTheRun) {
    auto r = blank(8, 3);
    for (int x = 0; x < 8; ++x) core::set_pixel(r, x, 1, 0xFF0000FFu);
    for (int x = 3; x < 7; ++x) core::set_pixel(r, x, 0, 0xFF0000FFu);
    const auto* p = r.pixels.data();
    // The result is the middle of the run's outer edges, not of its pixel indices: pixels 0 to 7
    // span 0 to 8, giving 4. Pixels 3 to 6 span 3 to 7, giving 5.
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 1, 2, false), 4.0) << "edge to edge";
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 0, 5, false), 5.0) << "pixels 3 to 6";
    // The search starts at the given position, and pixel 1 of row 0 is transparent, so there is no
    // run to measure.
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 0, 1, false), std::nullopt);
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 4, 1, true), 1.0) << "rows 0 and 1";
}

}  // namespace
}  // namespace paint_test
}  // namespace pexlor::overlay
