#include "overlay/engine/paint.hpp"

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"

namespace pexlor::overlay {
namespace paint_test {
namespace {

core::Raster blank(std::uint32_t w, std::uint32_t h) { return *core::create_raster(w, h); }

std::uint8_t alpha(const core::Raster& r, std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(core::get_pixel(r, x, y) >> 24);
}

TEST(PaintCapsule, WidthCapsAndSoftEdge) {
    auto thin = blank(20, 20);
    paint_capsule(thin, 2, 10, 18, 10, 0, 0xFFFFFFFFu);  // thickness 0: hw 0.5, one pixel wide
    // A line on the boundary y = 10: both neighbours' centres lie 0.5 away, coverage 0.5.
    EXPECT_EQ(alpha(thin, 10, 9), 128);
    EXPECT_EQ(alpha(thin, 10, 10), 128);
    EXPECT_EQ(alpha(thin, 10, 8), 0) << "1.5 away: coverage 0";
    auto disc = blank(20, 20);
    paint_capsule(disc, 10, 10, 10, 10, 3, 0xFFFFFFFFu);  // a disc of radius 1.5
    EXPECT_EQ(alpha(disc, 9, 9), 255);
    EXPECT_EQ(alpha(disc, 11, 10), 107) << "centre (11.5, 10.5) is 1.58 away: coverage 0.42";
    EXPECT_EQ(alpha(disc, 13, 10), 0);
    auto none = blank(20, 20);
    paint_capsule(none, 2, 2, 18, 18, 4, 0x00FFFFFFu);
    EXPECT_EQ(none, blank(20, 20)) << "alpha 0 draws nothing";
}

TEST(FillRoundedRect, CornersRadiusBoundsAndEdges) {
    auto pill = blank(30, 20);
    fill_rounded_rect(pill, 0, 0, 20, 10, 50, 0xFFFFFFFFu);  // radius limited to 5
    EXPECT_EQ(alpha(pill, 0, 0), 0) << "corner cut";
    EXPECT_EQ(alpha(pill, 0, 5), 255) << "round end of radius 5";
    EXPECT_EQ(alpha(pill, 10, 0), 255);
    auto square = blank(10, 10);
    fill_rounded_rect(square, 1, 1, 4, 4, -3, 0xFFFFFFFFu);
    EXPECT_EQ(alpha(square, 1, 1), 255) << "negative radius: plain rectangle";
    EXPECT_EQ(alpha(square, 5, 5), 0);
    auto half = blank(5, 5);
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
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 1, 2, false), 4.0) << "edge to edge";
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 0, 5, false), 5.0) << "pixels 3 to 6";
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 0, 1, false), std::nullopt);
    EXPECT_EQ(scan_opaque_extent(p, r.pixels.size(), 8, 3, 4, 1, true), 1.0) << "rows 0 and 1";
}

}  // namespace
}  // namespace paint_test
}  // namespace pexlor::overlay
