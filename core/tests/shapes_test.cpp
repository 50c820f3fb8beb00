/*
 * Draws each crosshair shape on a small blank raster and checks which pixels were touched, by
 * count, bounding box or exact list. drawn() makes the raster and covered() collects the touched
 * pixels, so a change to the drawing by even one pixel shows up here. The rest pins how the shapes
 * are placed, cut at the edge and blended.
 */
#include "core/raster/shapes.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "core/tests/raster_coverage.hpp"

namespace pexlor::core {
namespace shapes_test {
namespace {

constexpr RgbaColor kWhite = 0xFFFFFFFF;

// The three numbers in `params` are size, thickness and gap, in that order. With the default side
// of 64 the centre is pixel (32, 32), which the expected coordinates below build on.
Raster drawn(const std::string& key, ShapeParams params, std::uint32_t size = 64, RgbaColor colour = kWhite) {
    Raster r = create_raster(size, size).value();
    draw_shape(r, key, colour, params);
    return r;
}

using coverage::Box;
using coverage::bounds;
using coverage::covered;
using coverage::Pixels;

TEST(DrawShape, CoverageOfEveryShape) {
    struct Case { std::string key; ShapeParams params; std::size_t count; Box box; };
    // Boxes are left, top, right, bottom, with both ends included. The cross reaches 14 pixels
    // from 32, so 18 to 46, and its four arms of 13 pixels give 52; `tcross` has no lower arm, so
    // 3 x 13 = 39. The square's outline has a side of 19 pixels, 4 x 18 = 72 without counting
    // corners twice.
    const Case cases[] = {
        {"cross", {14, 1, 2}, 52, {18, 18, 46, 46}},
        {"tcross", {14, 1, 2}, 39, {18, 18, 46, 32}},
        {"diagonal", {14, 1, 2}, 40, {18, 18, 46, 46}},
        {"chevron", {14, 1, 4}, 100, {18, 18, 46, 46}},
        {"ray3", {14, 1, 3}, 24, {20, 18, 44, 39}},
        {"dots2", {8, 2, 0}, 26, {22, 30, 42, 34}},
        {"dot", {3, 1, 0}, 29, {29, 29, 35, 35}},
        {"circle", {10, 1, 0}, 56, {22, 22, 42, 42}},
        {"square", {9, 1, 0}, 72, {23, 23, 41, 41}},
        {"predator", {10, 2, 0}, 39, {20, 20, 44, 34}},
    };
    for (const auto& c : cases) {
        const Raster r = drawn(c.key, c.params);
        const Pixels pixels = covered(r);
        EXPECT_EQ(pixels.size(), c.count) << c.key;
        EXPECT_EQ(bounds(pixels), c.box) << c.key;
        // An opaque colour must arrive unchanged in each touched pixel, so softened edges would
        // fail here.
        for (auto [x, y] : pixels) ASSERT_EQ(get_pixel(r, x, y), kWhite) << c.key;
    }
}

TEST(DrawShape, CrossArmsAroundTheGap) {
    const Raster r = drawn("cross", {14, 1, 2});
    Pixels row;
    for (int x = 18; x <= 30; ++x) row.emplace_back(x, 32);
    for (int x = 34; x <= 46; ++x) row.emplace_back(x, 32);
    Pixels on_row, on_column;
    for (auto [x, y] : covered(r)) {
        if (y == 32) on_row.emplace_back(x, y);
        if (x == 32) on_column.emplace_back(y, x);
    }
    EXPECT_EQ(on_row, row);
    EXPECT_EQ(on_column, row);  // the same extent, transposed

    // Without a gap two bars of 29 pixels share the centre: 29 + 29 - 1 = 57.
    EXPECT_EQ(covered(drawn("cross", {14, 1, 0})).size(), 57u);
    EXPECT_NE(get_pixel(drawn("cross", {14, 1, 0}), 32, 32), 0u);

    // Thickness 2: the bar takes rows 31 and 32, columns 18..=45.
    const Raster thick = drawn("cross", {14, 2, 2});
    Pixels left_of_gap;
    // The limit of 31 keeps the upright bar out of the list, leaving the left arm only.
    for (auto [x, y] : covered(thick))
        if (x < 31) left_of_gap.emplace_back(x, y);
    EXPECT_EQ(bounds(left_of_gap), (Box{18, 31, 30, 32}));
    EXPECT_EQ(bounds(covered(thick)).right, 45);
}

// Half the gap is cleared on each side of the centre. A gap of 28 clears 14 pixels, the whole arm;
// 26 clears 13 and leaves just columns and rows 18 and 46.
TEST(DrawShape, GapOfTwiceTheSizeDrawsNothing) {
    for (const char* key : {"cross", "tcross"}) EXPECT_TRUE(covered(drawn(key, {14, 1, 28})).empty()) << key;
    EXPECT_EQ(covered(drawn("cross", {14, 1, 26})).size(), 4u);  // one pixel left of each arm
}

// Both bars cover the centre, so the colour is laid on it twice. The alpha is the top byte: 128
// once, then 128 + 128 x 127 / 255, about 191.7, which is kept as 191.
TEST(DrawShape, TranslucentCrossCentreBlendsTwice) {
    const Raster r = drawn("cross", {14, 1, 0}, 64, 0x80FFFFFF);
    EXPECT_EQ(get_pixel(r, 32, 32) >> 24, 191u);
    EXPECT_EQ(get_pixel(r, 20, 32) >> 24, 128u);
    EXPECT_EQ(get_pixel(r, 32, 20) >> 24, 128u);
}

TEST(DrawShape, ThinDiagonalHasGaps) {
    Pixels upper_left;
    for (auto [x, y] : covered(drawn("diagonal", {14, 1, 2})))
        if (x <= 32 && y <= 32) upper_left.emplace_back(x, y);
    Pixels expected;
    // The arm runs from 18 to 31 but skips 23 to 26, which leaves 10 pixels. Four such arms make
    // the 40 counted for `diagonal` above.
    for (int i = 18; i <= 22; ++i) expected.emplace_back(i, i);
    for (int i = 27; i <= 31; ++i) expected.emplace_back(i, i);
    EXPECT_EQ(upper_left, expected);
}

// Keys must match exactly, including case and blanks. An unknown key leaves the raster untouched
// and is not an error.
TEST(DrawShape, UnknownKeysDrawNothing) {
    for (const char* key : {"Cross", "empty", "", "cross ", "dots"})
        EXPECT_TRUE(covered(drawn(key, {14, 2, 2})).empty()) << key;
}

// The centre is the side halved in whole numbers: 63 gives 31, 64 gives 32 and 2 gives 1. A
// negative size still draws the one centre pixel, as size 0 does.
TEST(DrawShape, CentreRoundsTowardsLowerRight) {
    EXPECT_EQ(covered(drawn("dot", {0, 1, 0}, 63)), (Pixels{{31, 31}}));
    EXPECT_EQ(covered(drawn("dot", {0, 1, 0}, 64)), (Pixels{{32, 32}}));
    EXPECT_EQ(bounds(covered(drawn("dot", {3, 1, 0}, 63))), (Box{28, 28, 34, 34}));
    EXPECT_EQ(covered(drawn("dot", {-5, 0, 0}, 2)), (Pixels{{1, 1}}));
}

TEST(DrawShape, FiguresPastTheEdgeAreClipped) {
    // A 5 x 5 raster has its centre at (2, 2); size 14 runs far outside.
    EXPECT_EQ(covered(drawn("cross", {14, 1, 0}, 5)).size(), 9u);
    EXPECT_EQ(covered(drawn("square", {14, 1, 0}, 5)).size(), 0u);
    EXPECT_EQ(covered(drawn("circle", {2, 1, 0}, 5)).size(), 12u);
}

}  // namespace
}  // namespace shapes_test
}  // namespace pexlor::core
