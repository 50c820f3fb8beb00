#include "overlay/crosshair/dilation.hpp"

#include <gtest/gtest.h>

#include <random>

#include "naive_dilation.hpp"

namespace pexlor::overlay {
namespace dilation_test {
namespace {

struct Fixture {
    const char* name;
    std::uint32_t width, height;
    int one_in;             // a random opaque pixel one time in this many
    std::uint32_t lattice;  // or opaque pixels on a lattice of this step: many pixels have equally near ones
                            // (neither: no opaque pixel)
};

std::vector<std::uint8_t> make(const Fixture& f, std::mt19937& random) {
    std::vector<std::uint8_t> picture(std::size_t{f.width} * f.height * 4, 0);
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) {
            const bool opaque = f.lattice != 0 ? x % f.lattice == 0 && y % f.lattice == 0
                                : f.one_in != 0 && random() % static_cast<unsigned>(f.one_in) == 0;
            if (!opaque) continue;
            // A distinct colour per pixel, so a wrong pick among equals shows.
            for (int c = 0; c < 4; ++c) picture[(std::size_t{y} * f.width + x) * 4 + c] = static_cast<std::uint8_t>(1 + random() % 255);
        }
    return picture;
}

TEST(Dilation, MatchesThePlainSearchAtEveryRadius) {
    const Fixture fixtures[] = {
        {"small random", 9, 13, 9, 0},
        {"wide random", 23, 9, 9, 0},
        {"lattice", 31, 29, 0, 6},
        {"sparse square", 72, 72, 300, 0},
        {"long strip", 300, 5, 200, 0},
        {"tall strip", 4, 280, 150, 0},
        {"one pixel", 70, 70, 0, 1000},  // only (0, 0)
        {"empty", 20, 20, 0, 0},
    };
    // Small radii, the old sorted-disc limit and either side of it, radii past the picture.
    const std::uint32_t radii[] = {1, 2, 3, 4, 9, 63, 64, 65, 70, 100, 299, 4000000000u};
    std::mt19937 random(7);
    for (const auto& fixture : fixtures) {
        const auto picture = make(fixture, random);
        for (const std::uint32_t t : radii) {
            const std::int64_t reach = std::min<std::int64_t>(t, fixture.width + fixture.height);
            ASSERT_EQ(dilate(picture, fixture.width, fixture.height, t),
                      naive_dilate(picture, fixture.width, fixture.height, reach))
                << fixture.name << ", t " << t;
        }
    }
}

TEST(Dilation, EqualDistancesGoToTheTopmostThenLeftmost) {
    // Opaque at distance 2 left, right, above and below the middle of a 5 x 5 picture.
    std::vector<std::uint8_t> picture(5 * 5 * 4, 0);
    const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t red) {
        auto* p = &picture[(y * 5 + x) * 4];
        p[0] = red;
        p[3] = 255;
    };
    put(0, 2, 1);
    put(4, 2, 2);
    put(2, 0, 3);
    put(2, 4, 4);
    const auto out = dilate(picture, 5, 5, 2);
    EXPECT_EQ(out[(2 * 5 + 2) * 4], 3);  // above wins over left, right and below
    EXPECT_EQ(out[(3 * 5 + 1) * 4], 1);  // (1, 3): left (0,2) and below (2,4) both at d² 2; row 2 comes first
    EXPECT_EQ(out[(1 * 5 + 3) * 4], 3);  // (3, 1): above (2,0) and right (4,2) at d² 2; row 0 first
    EXPECT_EQ(out[(0 * 5 + 0) * 4], 3);  // (0, 0): (2,0) and (0,2) at d² 4, just inside the disc
    EXPECT_EQ(out[(4 * 5 + 4) * 4], 2);  // (4, 4): (4,2) and (2,4); row 2 first
    EXPECT_EQ(dilate(picture, 5, 5, 1)[(0 * 5 + 0) * 4 + 3], 0);  // outside a disc of 1
}

}  // namespace
}  // namespace dilation_test
}  // namespace pexlor::overlay
