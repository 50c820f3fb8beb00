/*
 * Checks the dynamic ring at two levels. The first tests call draw_dynamic_ring on a bare raster
 * and look at the box it touched and at single pixels, including input that must draw nothing,
 * such as NaN or a radius of 0. The fixture tests then run a complete pass of LayerRenderer with
 * fake windows and read the alpha of the presented BGRA picture in screen coordinates. There the
 * ring shares its window with a crosshair, so its position relative to the crosshair's lines and
 * the space reserved for it matter too.
 */
#include "overlay/ring/ring_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/raster/raster.hpp"
#include "fake_overlay_platform.hpp"
#include "overlay/loop/render_layers.hpp"

namespace pexlor::overlay {
namespace ring_drawing_test {
namespace {

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    friend bool operator==(const Box&, const Box&) = default;
};

// Starts with an inverted box, left and top at the size and right and bottom at -1, so the first
// drawn pixel sets all four edges. With nothing drawn it returns the default Box, which lets
// callers compare with Box{}.
Box drawn_box(const core::Raster& r) {
    Box box{static_cast<int>(r.width), static_cast<int>(r.height), -1, -1};
    for (std::uint32_t y = 0; y < r.height; ++y)
        for (std::uint32_t x = 0; x < r.width; ++x)
            if (core::get_pixel(r, static_cast<int>(x), static_cast<int>(y)) >> 24) {
                box.left = std::min(box.left, static_cast<int>(x));
                box.top = std::min(box.top, static_cast<int>(y));
                box.right = std::max(box.right, static_cast<int>(x));
                box.bottom = std::max(box.bottom, static_cast<int>(y));
            }
    return box.right < 0 ? Box{} : box;
}

// The enabled flag is set here because the ring draws nothing without it.
RingSettings ring(RingShape shape, double thickness, double opacity, core::RgbaColor colour = 0xFF3366CCu) {
    RingSettings r;
    r.enabled = true;
    r.shape = shape;
    r.thickness = thickness;
    r.opacity = opacity;
    r.colour = colour;
    return r;
}

// Around the pixel corner (20, 20) of a 41 x 41 picture.
TEST(DynamicRing, ShapesColoursAndWhatDrawsNothing) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Probe {
        int x, y;
        core::RgbaColor pixel;
    };
    struct Case {
        const char* name;
        RingSettings settings;
        double radius;
        Box box;
        std::vector<Probe> probes;
    };
    // 0.85 * 255 = 216.75 rounds to 217, which is 0xD9. The colour's own alpha does not enter.
    const core::RgbaColor c217 = 0xD93366CCu;  // the colour at round(0.85 * 255)
    // Overlapping discs and corners blend more than once: there only "drawn" is checked.
    const core::RgbaColor drawn = 1;
    RingSettings disabled = ring(RingShape::ring, 2, 0.85);
    disabled.enabled = false;
    // The anchor is 20, so a ring of radius 10 and thickness 2 covers distances 9 to 11: column 9
    // is 11 away and drawn, column 12 is 8 away and empty, and the box is 20 +- 11. For the square
    // of thickness 4 it is 20 +- 12, with sides four pixels wide, columns 8 to 11 and 29 to 32.
    const Case cases[] = {
        {"ring: the band radius +- thickness/2", ring(RingShape::ring, 2, 0.85), 10, {9, 9, 31, 31},
         {{9, 20, c217}, {11, 20, c217}, {12, 20, 0}, {8, 20, 0}, {20, 31, c217}, {27, 27, c217}, {20, 20, 0}}},
        {"ring: a thick band reaches the centre", ring(RingShape::ring, 30, 0.85), 10, {0, 0, 40, 40}, {{20, 20, c217}}},
        {"cross: arms from half the radius", ring(RingShape::cross, 2, 0.85), 10, {9, 9, 31, 31},
         {{10, 20, drawn}, {15, 20, drawn}, {17, 20, 0}, {20, 20, 0}, {27, 27, 0}, {20, 30, drawn}, {20, 9, drawn}}},
        {"square: half-size radius + thickness/2", ring(RingShape::square, 4, 0.85), 10, {8, 8, 32, 32},
         {{8, 20, c217}, {11, 20, c217}, {12, 20, 0}, {28, 20, 0}, {29, 20, c217}, {20, 32, c217}, {32, 32, drawn},
          {20, 20, 0}}},
        {"any other shape is the square", ring(static_cast<RingShape>(9), 4, 0.85), 10, {8, 8, 32, 32}, {{8, 20, c217}, {12, 20, 0}}},
        {"opacity above 1 is opaque", ring(RingShape::ring, 2, 1.7), 10, {9, 9, 31, 31}, {{9, 20, 0xFF3366CCu}}},
        {"the colour's own alpha is ignored", ring(RingShape::ring, 2, 0.85, 0x003366CCu), 10, {9, 9, 31, 31}, {{9, 20, c217}}},
        {"opacity below 0 shows nothing", ring(RingShape::ring, 2, -0.3), 10, {}, {}},
        {"NaN opacity shows nothing", ring(RingShape::ring, 2, kNaN), 10, {}, {}},
        {"radius 0 draws nothing", ring(RingShape::ring, 2, 0.85), 0, {}, {}},
        {"NaN radius draws nothing", ring(RingShape::square, 2, 0.85), kNaN, {}, {}},
        {"disabled draws nothing", disabled, 10, {}, {}},
    };
    for (const auto& c : cases) {
        // A new blank picture per case. On a transparent ground a single blend leaves the colour
        // as it is, which is why exact pixels can be expected.
        auto picture = core::create_raster(41, 41);
        ASSERT_TRUE(picture);
        draw_dynamic_ring(*picture, 20, 20, c.settings, c.radius);
        EXPECT_EQ(drawn_box(*picture), c.box) << c.name;
        for (const auto& p : c.probes) {
            const auto pixel = core::get_pixel(*picture, p.x, p.y);
            if (p.pixel == drawn)
                EXPECT_NE(pixel >> 24, 0u) << c.name << " at " << p.x << "," << p.y;
            else
                EXPECT_EQ(pixel, p.pixel) << c.name << " at " << p.x << "," << p.y;
        }
    }
}

// Blends over what the crosshair drew; it does not replace it.
TEST(DynamicRing, StaysWithinItsReach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Includes thicknesses that are no usable width (zero, negative, NaN): drawing and ring_reach
    // must treat them alike, or the reach would be too small for what is drawn.
    for (const RingShape shape : {RingShape::ring, RingShape::cross, RingShape::square})
        for (const double thickness : {0.0, 0.5, 3.0, 40.0, -5.0, nan})
            for (const double radius : {0.5, 7.3, 30.0}) {
                auto picture = core::create_raster(160, 160);
                const RingSettings r = ring(shape, thickness, 1.0);
                // A fractional anchor, so rounding can go either way. The picture has room for the
                // largest case, radius 30 with thickness 40, which extends 50 px and ends near
                // 130.
                const double ax = 80.5, ay = 79.25;
                draw_dynamic_ring(*picture, ax, ay, r, radius);
                const Box box = drawn_box(*picture);
                // An empty box has left 0 and right -1, which would fail the lower bounds without
                // meaning anything.
                if (box == Box{}) continue;
                const double reach = ring_reach(r, radius);
                const std::string what = std::to_string(static_cast<int>(shape)) + " t " + std::to_string(thickness) + " r " + std::to_string(radius);
                // The bounds are widened to whole pixels, since a reach ending inside a pixel may
                // still draw it.
                EXPECT_GE(box.left, std::floor(ax - reach)) << what;
                EXPECT_GE(box.top, std::floor(ay - reach)) << what;
                EXPECT_LE(box.right, std::ceil(ax + reach)) << what;
                EXPECT_LE(box.bottom, std::ceil(ay + reach)) << what;
            }
}

TEST(DynamicRing, BlendsOverThePicture) {
    auto picture = core::create_raster(41, 41);
    ASSERT_TRUE(picture);
    // Exactly 10 from the anchor, so in the middle of the band. The lowest byte is red and the
    // third is blue.
    core::set_pixel(*picture, 10, 20, 0xFF0000FFu);  // opaque red under the band
    draw_dynamic_ring(*picture, 20, 20, ring(RingShape::ring, 2, 0.5, 0xFFFF0000u), 10);  // half-transparent blue
    const auto blended = core::get_pixel(*picture, 10, 20);
    EXPECT_EQ(blended >> 24, 0xFFu);
    // Half opacity leaves either channel near 128; 0x70 is 112, which leaves room for rounding but
    // fails if one colour replaces the other.
    EXPECT_GT(blended & 0xFF, 0x70u) << "red shows through";
    EXPECT_GT((blended >> 16) & 0xFF, 0x70u) << "blue is blended in";
}

class RingPlacement : public ::testing::Test {
protected:
    // A 21 x 21 one-pixel cross at scale 1.
    void SetUp() override {
        std::vector<std::uint8_t> cross(21 * 21 * 4, 0);
        // Row 10 and column 10 in opaque red. Their common pixel is written twice with the same
        // values.
        for (std::size_t i = 0; i < 21; ++i)
            for (const std::size_t at : {(10 * 21 + i) * 4, (i * 21 + 10) * 4}) {
                cross[at] = 255;
                cross[at + 3] = 255;
            }
        state.frames = {{{cross, 0}}, 21, 21};
        state.appearance.visible = true;
        state.ring.enabled = true;
    }
    // Uses a new renderer, so no earlier picture can suppress the present. The windows keep their
    // record, so call it once per test; a second call would find two presents.
    testing::Present render(double radius) {
        state.ring_radius = radius;
        LayerRenderer renderer;
        renderer.render_layers({crosshair, alert, audio}, state, {1920, 1080});
        EXPECT_EQ(crosshair.presents.size(), 1u);
        // An empty Present instead of back() on an empty list, which would be undefined.
        return crosshair.presents.empty() ? testing::Present{} : crosshair.presents.back();
    }
    // The presented alpha of screen columns from..to on a screen row.
    static std::string alpha_row(const testing::Present& p, int from, int to, int row = 540) {
        std::string text;
        for (int x = from; x <= to; ++x) {
            const std::size_t at = ((row - p.y) * static_cast<std::size_t>(p.width) + (x - p.x)) * 4 + 3;
            text += std::to_string(p.bgra[at]) + (x < to ? " " : "");
        }
        return text;
    }

    // Declared before the windows, because members are built in this order and each window is
    // given the journal.
    testing::Journal journal;
    testing::FakeWindow crosshair{journal, "crosshair", 1}, alert{journal, "alert", 2}, audio{journal, "audio", 3};
    OverlayState state;
};

// On a 1920 x 1080 screen the anchor is the pixel corner (960, 540): the
// one-pixel lines are doubled, and the ring, sampled at integer coordinates,
// sits half a pixel off their middle.
TEST_F(RingPlacement, CentredOnTheUnroundedAnchor) {
    state.ring.thickness = 2;
    state.ring.opacity = 0.85;
    const testing::Present p = render(30);
    // An assertion that stops the test, since the rows read below would lie outside a smaller
    // picture. The width is the same at radius 0 in the next test, so it does not follow the
    // current radius.
    ASSERT_EQ(p.width, 192u) << "room for maxRadius 90";
    std::string want;
    for (int x = 926; x <= 994; ++x) {
        // The left band is 960 - 31 to 960 - 29 and the right one 960 + 29 to 960 + 31. The 21 px
        // arm centred on the corner at 960 spans 949.5 to 970.5 and so touches 22 columns, 949 to
        // 970.
        const bool ring = (x >= 929 && x <= 931) || (x >= 989 && x <= 991);
        const bool cross = x >= 949 && x <= 970;
        want += std::string(ring ? "217" : cross ? "255" : "0") + (x < 994 ? " " : "");
    }
    EXPECT_EQ(alpha_row(p, 926, 994), want) << "row 540, x 926-994";
    // 27 columns between the ring and the doubled centre column on the left, 28 on the right.
    EXPECT_EQ(alpha_row(p, 957, 962, 535), "0 0 255 255 0 0") << "the doubled centre column, row 535";
    // Column 930 is the middle of the left band. Byte 0 of a BGRA pixel is blue, and 255 * 217 /
    // 255 is 217 again.
    const std::size_t at = ((540 - p.y) * static_cast<std::size_t>(p.width) + (930 - p.x)) * 4;
    EXPECT_EQ(p.bgra[at], 217) << "premultiplied white";
}

TEST_F(RingPlacement, RadiusZeroDrawsNothingButKeepsTheRoom) {
    const testing::Present p = render(0);
    EXPECT_EQ(p.width, 192u);
    EXPECT_EQ(p.height, 192u);
    // Visits the alpha bytes, every fourth from 3. The cross is opaque and its surroundings are
    // empty, so a value in between would mean something else was drawn. The message gives the
    // pixel's index.
    for (std::size_t i = 3; i < p.bgra.size(); i += 4) ASSERT_TRUE(p.bgra[i] == 0 || p.bgra[i] == 255) << i / 4;
}

}  // namespace
}  // namespace ring_drawing_test
}  // namespace pexlor::overlay
