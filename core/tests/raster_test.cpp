/*
 * Exercises the raster functions by drawing on small blank pictures and checking exact pixels,
 * counts and bounds. Most shape tests follow one path: blank makes a transparent picture, a
 * drawing call writes white, and covered and bounds turn the result into a list of touched pixels
 * to compare. The blending and overlap tests read single pixels instead, because there the colour
 * matters and not just the place. Edge inputs such as NaN, infinity, zero, negative sizes and
 * coordinates outside the picture sit beside the ordinary ones.
 */
#include "core/raster/raster.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/raster/fill_pixels.hpp"
#include "core/tests/raster_coverage.hpp"

namespace pexlor::core {
namespace raster_test {
namespace {

constexpr RgbaColor kWhite = 0xFFFFFFFF;

// Red takes the lowest byte and alpha the highest. Nothing is masked, so each argument must stay
// within 0 to 255 or it spills into the next channel.
RgbaColor rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

// Takes the value without checking for an error, so it suits only sizes that must succeed; failing
// sizes call create_raster directly.
Raster blank(std::uint32_t w, std::uint32_t h) { return create_raster(w, h).value(); }

using coverage::Box;
using coverage::bounds;
using coverage::covered;
using coverage::Pixels;

TEST(CreateRaster, AllTransparentBlackWithExactSize) {
    const Raster r = blank(3, 2);
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    // 3 * 2 pixels at 4 bytes each make 24 bytes.
    EXPECT_EQ(r.pixels, std::vector<std::uint8_t>(24, 0));
    // A zero side is a valid empty picture, not an error.
    EXPECT_TRUE(blank(0, 5).pixels.empty());
}

TEST(CreateRaster, SizeBeyondMemoryFailsInsteadOfOverflowing) {
    // 2^31 * 2^31 * 4 = 2^64 wraps to 0 in 64 bits; the largest size overflows too.
    for (const auto& [w, h] : {std::pair{0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        const auto r = create_raster(w, h);
        ASSERT_FALSE(r.has_value()) << w << "x" << h;
        EXPECT_EQ(r.error(), "A picture of " + std::to_string(w) + " by " + std::to_string(h) + " pixels is too large.");
    }
}

TEST(BlendPixel, TruncatingSourceOverInDoubles) {
    struct Case { RgbaColor under, colour, result; };
    // Third row traced: both alphas are 128/255 = 0.502, so the lower layer keeps 0.502 * 0.498 =
    // 0.25 and the total is 0.752. That gives alpha 191.7, red 255 * 0.25 / 0.752 = 84.8 and blue
    // 170.2, cut to 191, 84 and 170; rounding would give 192 and 85. Truncation also explains the
    // 254 in the first row.
    const Case cases[] = {
        {rgba(0, 0, 0, 0), rgba(255, 255, 255, 33), rgba(254, 254, 254, 33)},
        {rgba(0, 0, 0, 255), rgba(255, 255, 255, 128), rgba(128, 128, 128, 255)},
        {rgba(255, 0, 0, 128), rgba(0, 0, 255, 128), rgba(84, 0, 170, 191)},
        {rgba(10, 20, 30, 128), rgba(200, 100, 50, 64), rgba(86, 52, 38, 159)},
        // alpha 0 changes nothing; alpha 255 replaces a translucent pixel outright
        {rgba(10, 20, 30, 128), rgba(200, 100, 50, 0), rgba(10, 20, 30, 128)},
        {rgba(10, 20, 30, 128), rgba(200, 100, 50, 255), rgba(200, 100, 50, 255)},
    };
    for (const auto& c : cases) {
        Raster r = blank(2, 2);
        set_pixel(r, 1, 1, c.under);
        blend_pixel(r, 1, 1, c.colour);
        EXPECT_EQ(get_pixel(r, 1, 1), c.result) << std::hex << c.under << " under " << c.colour;
    }
}

TEST(PixelAccess, OutsideIsSkippedAndReadsZero) {
    Raster r = blank(4, 3);
    // The picture holds 12 pixels, so words 12 to 15 fall on row 3 and must be skipped as well.
    for (std::uint32_t word = 0; word < 16; ++word) set_pixel(r, word % 4, word / 4, 0xFF000000 | word);
    const Raster before = r;
    // One step past each side, then the extreme integers, for which an index must not be computed
    // before the range check.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT32_MIN, INT32_MAX}}) {
        EXPECT_EQ(get_pixel(r, x, y), 0u);
        set_pixel(r, x, y, 0x12345678);
        blend_pixel(r, x, y, kWhite);
    }
    EXPECT_EQ(r, before);
    set_pixel(r, 2, 1, 0x01020304);
    // Pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24. The low byte of the word comes first in
    // memory.
    EXPECT_EQ((std::vector<std::uint8_t>(r.pixels.begin() + 24, r.pixels.begin() + 28)), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(get_pixel(r, 2, 1), 0x01020304u);
}

TEST(FillCircle, InclusiveDiscOnPixelCentres) {
    Raster r = blank(64, 64);
    fill_circle(r, 32, 32, 3, kWhite);
    // 29 whole-number offsets satisfy dx * dx + dy * dy <= 9. The four at distance exactly 3
    // count, which is why the bounds reach 29 and 35.
    EXPECT_EQ(covered(r).size(), 29u);
    EXPECT_EQ(bounds(covered(r)), (Box{29, 29, 35, 35}));

    Raster small = blank(64, 64);
    fill_circle(small, 32, 32, 0.5, kWhite);
    EXPECT_EQ(covered(small), (Pixels{{32, 32}}));

    Raster nan = blank(8, 8);
    fill_circle(nan, 4, std::numeric_limits<double>::quiet_NaN(), 3, kWhite);
    fill_circle(nan, 4, 4, std::numeric_limits<double>::quiet_NaN(), kWhite);
    EXPECT_TRUE(covered(nan).empty());
}

TEST(FillRect, CornersRoundHalfAwayFromZero) {
    Raster r = blank(4, 4);
    // The corners 0.5 and 1.5 round to 1 and 2, and the far corner is exclusive, so one pixel is
    // left.
    fill_rect(r, 0.5, 0.5, 1, 1, kWhite);
    EXPECT_EQ(covered(r), (Pixels{{1, 1}}));

    Raster left = blank(4, 4);
    // The corners are rounded, not the width: -0.5 goes to -1 and 0.5 to 1, so a width of 1 spans
    // two columns, one of them outside.
    fill_rect(left, -0.5, 0, 1, 1, kWhite);  // columns -1 and 0
    EXPECT_EQ(covered(left), (Pixels{{0, 0}}));

    Raster empty = blank(4, 4);
    fill_rect(empty, 1, 1, 0, 2, kWhite);
    fill_rect(empty, 1, 1, 2, -1, kWhite);
    EXPECT_TRUE(covered(empty).empty());
}

TEST(Rings, PixelCounts) {
    Raster square = blank(64, 64);
    ring_square(square, 32, 32, 9, 1, kWhite);
    // The square reaches 9 pixels each way from its centre, so a side is 19 long and the outline
    // has 4 * 18 = 72 pixels.
    EXPECT_EQ(covered(square).size(), 72u);
    EXPECT_EQ(bounds(covered(square)), (Box{23, 23, 41, 41}));
    EXPECT_EQ(get_pixel(square, 32, 32), 0u);

    Raster circle = blank(64, 64);
    ring_circle(circle, 32, 32, 10, 1, kWhite);
    EXPECT_EQ(covered(circle).size(), 56u);
}

TEST(RingSquare, TranslucentCornersBlendTwice) {
    Raster r = blank(64, 64);
    ring_square(r, 32, 32, 9, 1, rgba(255, 255, 255, 128));
    // Two sides meet in the corner, so alpha 128 is blended over itself and gives 191; the middle
    // of a side is painted once.
    EXPECT_EQ(get_pixel(r, 23, 23) >> 24, 191u);
    EXPECT_EQ(get_pixel(r, 32, 23) >> 24, 128u);
}

TEST(DrawLine, ThinSlantHasGaps) {
    Raster r = blank(64, 64);
    draw_line(r, 18, 18, 31, 31, 1, kWhite);
    Pixels expected;
    // The expected pixels fit discs of radius 0.5 with centres 13/14 apart on each axis. After
    // four steps a centre is 4/14 off its pixel on both axes, a distance of 0.40, and still hits;
    // after five it is 0.505 and misses until the far end comes near.
    for (int i = 18; i <= 22; ++i) expected.emplace_back(i, i);
    for (int i = 27; i <= 31; ++i) expected.emplace_back(i, i);
    EXPECT_EQ(covered(r), expected);
}

TEST(DrawLine, TranslucentDiscsOverlapAndBlendRepeatedly) {
    Raster r = blank(16, 16);
    draw_line(r, 2, 8, 12, 8, 3, rgba(255, 255, 255, 64));
    // 12 discs 10/11 apart (both ends are centres); x = 7 lies within 1.5 of four.
    Raster once = blank(1, 1);
    // Blending four times in turn repeats the truncation at each step, which one blend with a
    // combined alpha might not match.
    for (int i = 0; i < 4; ++i) blend_pixel(once, 0, 0, rgba(255, 255, 255, 64));
    EXPECT_EQ(get_pixel(r, 7, 8), get_pixel(once, 0, 0));
}

TEST(DrawLine, NanOperandOfTheLengthIsIgnored) {
    // Both offsets NaN: nothing; one NaN offset puts every centre at NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Raster r = blank(16, 16);
    draw_line(r, nan, nan, nan, nan, 4, kWhite);
    draw_line(r, 2, nan, 10, 4, 4, kWhite);
    EXPECT_TRUE(covered(r).empty());
    // This relies on the two calls above having left the picture blank.
    draw_line(r, 4, 4, 4, 4, nan, kWhite);  // thickness NaN gives radius 0.5
    EXPECT_EQ(covered(r), (Pixels{{4, 4}}));
}

TEST(DrawCrossArms, ArmsFromHalfToFullRadius) {
    for (const double radius : {0.0, -3.0}) {
        Raster r = blank(32, 32);
        draw_cross_arms(r, 16, 16, radius, 1, kWhite);
        EXPECT_TRUE(covered(r).empty()) << radius;
    }
    Raster r = blank(32, 32);
    draw_cross_arms(r, 16, 16, 8, 1, kWhite);
    EXPECT_EQ(covered(r).size(), 20u);  // 5 pixels per arm: 4..=8 from the centre
    EXPECT_EQ(bounds(covered(r)), (Box{8, 8, 24, 24}));
    EXPECT_EQ(get_pixel(r, 16, 16), 0u);
    // Half of radius 8 is 4, so x = 12 is the innermost pixel of the left arm and x = 13 already
    // lies in the gap.
    EXPECT_EQ(get_pixel(r, 12, 16), kWhite);
    EXPECT_EQ(get_pixel(r, 13, 16), 0u);
}

TEST(ShiftRaster, RoundedOffsetsAndLostContent) {
    Raster r = blank(3, 3);
    // Every pixel gets its own opaque word, so a misplaced pixel can't pass for another or for an
    // empty one.
    for (std::uint32_t i = 0; i < 9; ++i) set_pixel(r, i % 3, i / 3, 0xFF000000 | (i + 1));
    const Raster moved = shift_raster(r, 0.5, -0.5);  // one right, one up
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(get_pixel(moved, x, y), get_pixel(r, x - 1, y + 1)) << x << "," << y;
    EXPECT_EQ(shift_raster(r, 0, 0), r);
    EXPECT_EQ(shift_raster(r, 1e12, 0), blank(3, 3));
    EXPECT_EQ(shift_raster(r, std::numeric_limits<double>::quiet_NaN(), -3), blank(3, 3));
}

TEST(ScaleRaster, NearestNeighbourCornerCases) {
    Raster r = blank(3, 3);
    for (std::uint32_t i = 0; i < 9; ++i) set_pixel(r, i % 3, i / 3, 0xFF000000 | (i + 1));
    struct Case { double factor; std::uint32_t w, h; std::vector<std::uint32_t> words; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sizes round and source columns truncate. Factor 0.5 gives 1.5, so 2 columns, and column 1
    // reads 1 / 0.5 = 2, the word ending in 3. Factor 2/3 gives 2 columns, and column 1 reads 1.5,
    // cut to 1. Zero, negative and NaN factors still yield one pixel.
    const Case cases[] = {
        {0.5, 2, 2, {0xFF000001, 0xFF000003, 0xFF000007, 0xFF000009}},
        {0, 1, 1, {0xFF000001}},
        {-1, 1, 1, {0xFF000001}},
        {nan, 1, 1, {0xFF000001}},  // x / NaN converts to column 0
        {1, 3, 3, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009}},
        {2.0 / 3.0, 2, 2, {0xFF000001, 0xFF000002, 0xFF000004, 0xFF000005}},
    };
    for (const auto& c : cases) {
        const auto scaled = scale_raster(r, c.factor);
        ASSERT_TRUE(scaled.has_value()) << c.factor;
        // The size must match before the loop below, which walks the pixels by the expected width
        // and height.
        ASSERT_EQ(scaled->width, c.w) << c.factor;
        ASSERT_EQ(scaled->height, c.h) << c.factor;
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < c.w * c.h; ++i) words.push_back(get_pixel(*scaled, i % c.w, i / c.w));
        EXPECT_EQ(words, c.words) << c.factor;
    }
    const auto doubled = scale_raster(r, 2).value();
    ASSERT_EQ(doubled.width, 6u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(get_pixel(doubled, x, y), get_pixel(r, x / 2, y / 2));
}

TEST(ScaleRaster, HugeFactorFailsCleanly) {
    const Raster r = blank(3, 3);
    EXPECT_FALSE(scale_raster(r, 1e12).has_value());
    EXPECT_FALSE(scale_raster(r, std::numeric_limits<double>::infinity()).has_value());
}

TEST(RasterToBase64, StandardPaddedText) {
    Raster r = blank(1, 1);
    set_pixel(r, 0, 0, 0xFFFEFDFC);  // bytes FC FD FE FF
    // Four bytes are one full group and one left over, hence two padding signs. The text holds
    // both + and /, the two characters in which the URL variant differs.
    EXPECT_EQ(raster_to_base64(r), "/P3+/w==");
    EXPECT_EQ(raster_to_base64(blank(0, 0)), "");
}

// Whole vector steps, a tail of each length and an odd start: the run is
// set and not a byte either side.
TEST(FillPixels, SetsExactlyTheRun) {
    for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 64u}) {
        SCOPED_TRACE(count);
        // Leaves 5 guard bytes before the run and 7 after it, so a write past either end shows up.
        std::vector<std::uint8_t> bytes(4 * (count + 3), 0xEE);
        fill_pixels(bytes.data() + 5, count, 0x11223344u);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool inside = i >= 5 && i < 5 + 4 * count;
            constexpr std::uint8_t kValueBytes[] = {0x44, 0x33, 0x22, 0x11};  // as the value lies in memory
            const std::uint8_t expected = inside ? kValueBytes[(i - 5) % 4] : 0xEE;
            ASSERT_EQ(bytes[i], expected) << "byte " << i;
        }
    }
}

}  // namespace
}  // namespace raster_test
}  // namespace pexlor::core
