/*
 * Checks the outline opacity that OutlinePainter computes around a picture. A painter is set up
 * for one square side, radius and outline alpha; paint then takes the picture's alpha values and
 * gives one outline alpha per pixel. A few tests compare values worked out by hand near single
 * pixels, the others compare whole squares byte for byte with window_outline. A change to the
 * painter therefore has to keep the rounding as well as the shape.
 */
#include "core/cursor/cursor_outline.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/support/window_outline.hpp"

namespace pexlor::core {
namespace cursor_outline_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::window_outline;

// The result is copied while the painter still exists, so the returned bytes do not depend on its
// storage.
Bytes outline_alphas(const Bytes& mask, std::uint32_t side, std::uint32_t radius, std::uint8_t outline_alpha) {
    OutlinePainter painter(side, radius, outline_alpha);
    const auto alphas = painter.paint(mask);
    return Bytes(alphas.begin(), alphas.end());
}

TEST(OutlinePainter, AroundOnePixel) {
    // With radius 2 the coverage is 3 minus the distance, held between 0 and 1. At (2, 1) that is
    // 3 - 2.236 = 0.764, and 0.764 * 255 rounds to 195. The 24 pixels counted at the end are the 5
    // x 5 window without its centre.
    Bytes mask(16 * 16, 0);
    mask[8 * 16 + 8] = 255;
    const Bytes out = outline_alphas(mask, 16, 2, 255);
    auto at = [&](int dx, int dy) { return out[static_cast<std::size_t>((8 + dy) * 16 + 8 + dx)]; };
    EXPECT_EQ(at(0, 0), 0);      // under the opaque picture
    EXPECT_EQ(at(1, 0), 255);    // distance 1: full coverage
    EXPECT_EQ(at(2, 0), 255);    // distance 2
    EXPECT_EQ(at(1, 1), 255);    // distance 1.41
    EXPECT_EQ(at(2, 1), 195);    // distance 2.24: coverage 0.76
    EXPECT_EQ(at(-2, -2), 44);   // distance 2.83: coverage 0.17
    EXPECT_EQ(at(3, 0), 0);      // outside the window
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](std::uint8_t a) { return a != 0; }), 24);
}

TEST(OutlinePainter, FadesUnderTranslucentPictureAndOutlineAlpha) {
    Bytes mask(16 * 16, 0);
    mask[5 * 16 + 5] = 51;  // 1 - 51 / 255 = 0.8
    const Bytes out = outline_alphas(mask, 16, 1, 100);
    // The outline alpha of 100 is scaled by what the picture lets through: 100 * 0.8 = 80.
    EXPECT_EQ(out[5 * 16 + 5], 80);
    EXPECT_EQ(out[5 * 16 + 6], 100);
    EXPECT_EQ(out[6 * 16 + 6], 59);  // coverage 2 - 1.41 = 0.586
}

TEST(OutlinePainter, SameAsTheWindowRule) {
    // The fixed seed makes each run use the same masks, so a failure can be repeated.
    std::mt19937 random(7);
    struct Case { std::uint32_t side, radius; double fill; };
    const Case cases[] = {{16, 1, 0.05}, {33, 1, 0.5}, {64, 2, 0.02}, {96, 3, 0.1}, {128, 4, 0.3},
                          {200, 6, 0.01}, {256, 8, 0.002}, {256, 8, 0.6}, {40, 12, 0.01}};
    for (const Case& c : cases) {
        Bytes mask(std::size_t{c.side} * c.side, 0);
        std::bernoulli_distribution on(c.fill);
        // Starts at 1 so that a pixel chosen as visible is not turned back into an empty one.
        std::uniform_int_distribution<int> alpha(1, 255);
        for (auto& m : mask)
            if (on(random)) m = static_cast<std::uint8_t>(random() % 3 == 0 ? 255 : alpha(random));
        for (const std::uint8_t outline_alpha : {255, 128, 1}) {
            ASSERT_EQ(outline_alphas(mask, c.side, c.radius, outline_alpha),
                      window_outline(mask, c.side, c.radius, outline_alpha))
                << c.side << " px, radius " << c.radius << ", fill " << c.fill << ", alpha " << int{outline_alpha};
        }
    }
}

TEST(OutlinePainter, PainterIsReusedAcrossFrames) {
    std::mt19937 random(11);
    OutlinePainter painter(48, 2, 255);
    for (int frame = 0; frame < 4; ++frame) {
        Bytes mask(48 * 48, 0);
        // Dense and sparse masks alternate, so state left over from a dense frame would show as
        // extra outline in the sparse one after it.
        std::bernoulli_distribution on(frame % 2 == 0 ? 0.3 : 0.01);
        for (auto& m : mask)
            if (on(random)) m = static_cast<std::uint8_t>(1 + random() % 255);
        const auto alphas = painter.paint(mask);
        ASSERT_EQ(Bytes(alphas.begin(), alphas.end()), window_outline(mask, 48, 2, 255)) << "frame " << frame;
    }
}

TEST(OutlinePainter, PictureAtTheEdges) {
    // Neighbours past the square are dropped, not wrapped to the next row.
    Bytes mask(32 * 32, 0);
    mask[0] = 255;
    mask[31] = 255;
    mask[31 * 32 + 31] = 255;
    EXPECT_EQ(outline_alphas(mask, 32, 1, 255), window_outline(mask, 32, 1, 255));
    const Bytes out = outline_alphas(mask, 32, 1, 255);
    // Coverage is 2 - 1.414 = 0.586, and 0.586 * 255 rounds to 149.
    EXPECT_EQ(out[32 + 30], 149);  // (30, 1), diagonal to (31, 0)
    EXPECT_EQ(out[2 * 32], 0);     // (0, 2): where (31, 0) + (1, 1) would wrap to
}

}  // namespace
}  // namespace cursor_outline_test
}  // namespace pexlor::core
