/*
 * These tests check the magnifier lens picture pixel by pixel: its size and placement, how it
 * samples the window's picture, where it stays transparent, and its ring. Most build a small
 * LensPicture and settings by hand, call draw_lens and compare single pixels with values worked
 * out on paper. The picture is the lens size plus 8 pixels, so a lens of 16 gives 24 x 24 with its
 * centre at 12. The last test goes through LayerRenderer instead, to see what happens to the
 * window when the lens cannot be drawn.
 */
#include "overlay/magnifier/lens_drawing.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "overlay/loop/render_layers.hpp"
#include "overlay/tests/fake_overlay_platform.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace lens_drawing_test {
namespace {

// A uniformly grey region covering a 100 x 100 window at the origin.
LensPicture grey_window() {
    LensPicture lens;
    lens.region.assign(100 * 100 * 4, 90);
    // The pitch is in bytes: 100 pixels of 4 bytes. Surface and window sizes are equal, so one
    // screen pixel is one surface pixel and tests using this picture need no scaling.
    lens.row_pitch = 400;
    lens.region_width = lens.region_height = 100;
    lens.surface_width = lens.surface_height = 100;
    lens.window_width = lens.window_height = 100;
    return lens;
}

MagnifierSettings lens_settings(double size, double zoom = 1.0, bool ring = false) {
    MagnifierSettings s;
    s.enabled = true;
    s.size = size;
    s.zoom = zoom;
    s.showRing = ring;
    return s;
}

std::array<std::uint8_t, 4> pixel(const core::Raster& r, std::uint32_t x, std::uint32_t y) {
    // Raster rows are packed without padding, unlike the region, which has its own row_pitch. The
    // bytes are red, green, blue, alpha.
    const auto* p = r.pixels.data() + (static_cast<std::size_t>(y) * r.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A LensTooLarge result makes std::get throw, which fails the test. The reference points into the
// argument, so a temporary result must be used up within the same expression or copied, as the
// callers do with "const auto".
const LensDrawing& drawn(const std::variant<LensDrawing, LensTooLarge>& result) { return std::get<LensDrawing>(result); }

TEST(LensGeometry, SizeFloorInsideTestAndPlacement) {
    // The requested size 10 is raised to 16. Half of the 24 pixel picture is 12, so its left and
    // top edges are at 50 - 12 = 38.
    const auto small = draw_lens(lens_settings(10), {50, 50}, grey_window());
    const auto& lens = drawn(small);
    ASSERT_EQ(lens.picture.width, 24u);  // 16 + 8
    EXPECT_EQ(lens.x, 38);
    EXPECT_EQ(lens.y, 38);
    EXPECT_EQ(pixel(lens.picture, 4, 12)[3], 255);  // 7.5 from the centre: inside radius 8
    EXPECT_EQ(pixel(lens.picture, 3, 12)[3], 0);    // 8.5: outside

    auto square = lens_settings(10);
    square.square = true;
    // Pixel (4, 4) is 7.5 from the centre along each axis, within the square's half side of 8, but
    // about 10.6 away diagonally, which is outside the circle.
    EXPECT_EQ(pixel(drawn(draw_lens(square, {50, 50}, grey_window())).picture, 4, 4)[3], 255);  // a corner
    EXPECT_EQ(pixel(lens.picture, 4, 4)[3], 0);

    auto fixed = lens_settings(280);
    fixed.followCursor = false;
    // With followCursor off, the pointer at (5, 5) is ignored and the middle of the screen is
    // taken: 960 - 144 = 816 and 540 - 144 = 396.
    const auto centre = lens_centre(fixed, {5, 5}, {1920, 1080});
    const auto placed = drawn(draw_lens(fixed, centre, grey_window()));
    EXPECT_EQ(placed.picture.width, 288u);
    EXPECT_EQ(placed.x, 816);
    EXPECT_EQ(placed.y, 396);
}

TEST(LensGeometry, AFarOrUndefinedCentreSaturatesAndNotANumberIsZero) {
    constexpr auto most = std::numeric_limits<std::int32_t>::max();
    constexpr auto least = std::numeric_limits<std::int32_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case gives x and y different extremes, so a mix-up of the axes or a wrong sign would
    // show.
    struct Case {
        LensCentre centre;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {{1e10, -1e10}, most, least},  // past the 32-bit range, but not past a 64-bit long
        {{inf, -inf}, most, least},
        {{nan, nan}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto lens = drawn(draw_lens(lens_settings(10), c.centre, grey_window()));
        EXPECT_EQ(lens.x, c.x) << c.centre.x;
        EXPECT_EQ(lens.y, c.y) << c.centre.y;
    }
}

TEST(LensSampling, ZoomBelowOneIsUnmagnified) {
    LensPicture lens = grey_window();
    // Neighbouring pixels need different values here: on a uniform region a zoom of 2 would look
    // the same as no zoom, and the inequality below could not hold.
    for (std::size_t i = 0; i < lens.region.size(); ++i) lens.region[i] = static_cast<std::uint8_t>(i / 4 % 251);
    EXPECT_EQ(drawn(draw_lens(lens_settings(40, 0.5), {50, 50}, lens)).picture,
              drawn(draw_lens(lens_settings(40, 1.0), {50, 50}, lens)).picture);
    EXPECT_NE(drawn(draw_lens(lens_settings(40, 2.0), {50, 50}, lens)).picture,
              drawn(draw_lens(lens_settings(40, 1.0), {50, 50}, lens)).picture);
}

TEST(LensSampling, BilinearWeightsAndChannelOrder) {
    // Texels B, G, R, pad: (0,0) (1,0) / (0,1) (1,1).
    LensPicture lens;
    lens.region = {255, 77, 0, 9, 0, 77, 100, 9, /**/ 0, 77, 200, 9, 0, 77, 40, 9};
    lens.row_pitch = 8;
    lens.region_width = lens.region_height = 2;
    lens.surface_width = lens.surface_height = 2;
    lens.window_width = lens.window_height = 2;
    // Pixel (12, 12) of a 24 x 24 lens samples u = 0.25, v = 0.75.
    const auto full = drawn(draw_lens(lens_settings(16), {-0.25, 0.25}, lens));
    // R: top 25, bottom 160 -> 126.25; G: 77; B: top 191.25, bottom 0 -> 47.8.
    EXPECT_EQ(pixel(full.picture, 12, 12), (std::array<std::uint8_t, 4>{126, 77, 48, 255}));

    // A texel whose bytes are not all there reads black.
    lens.region.resize(12);
    const auto cut = drawn(draw_lens(lens_settings(16), {-0.25, 0.25}, lens));
    // With p11 black: R bottom 150 -> 118.75, G bottom 57.75 -> 62.6.
    EXPECT_EQ(pixel(cut.picture, 12, 12), (std::array<std::uint8_t, 4>{119, 63, 48, 255}));
}

TEST(LensSampling, ScaledSurfaceAndTransparentOutsideTheRegion) {
    // A window drawn at 150 %: 10 screen pixels are 15 surface pixels.
    LensPicture lens;
    lens.region.assign(4 * 4 * 4, 0);
    // Only row 1 gets a red value, 10, 20, 30 and 40 across the columns, so the sampled red tells
    // which column was hit, and a wrong row would read 0.
    for (std::uint32_t x = 0; x < 4; ++x) lens.region[(1 * 4 + x) * 4 + 2] = static_cast<std::uint8_t>(10 * (x + 1));
    lens.row_pitch = 16;
    lens.region_width = lens.region_height = 4;
    // The region covers surface pixels 14 to 17 on both axes, which leaves room for samples on
    // either side of it.
    lens.region_x = lens.region_y = 14;
    lens.surface_width = lens.surface_height = 15 + 5;
    lens.window_width = lens.window_height = 20.0 / 1.5;
    // Pixel 12 is 0.5 right of the centre 9.5: screen 10 -> surface 15 -> region column 1, row 1.
    const auto scaled = drawn(draw_lens(lens_settings(16), {9.5, 9.5}, lens));
    EXPECT_EQ(pixel(scaled.picture, 12, 12), (std::array<std::uint8_t, 4>{20, 0, 0, 255}));
    EXPECT_EQ(pixel(scaled.picture, 14, 12)[3], 0);  // surface 18: past the region, not black
    EXPECT_EQ(pixel(scaled.picture, 10, 12)[3], 0);  // surface 12: before it

    lens.region_width = 0;  // no sample can land: only a ring would show
    const auto empty = drawn(draw_lens(lens_settings(16), {9.5, 9.5}, lens));
    EXPECT_EQ(empty.picture.pixels, std::vector<std::uint8_t>(24 * 24 * 4, 0));
}

TEST(LensRing, DrawnOnlyWhenAskedInItsColour) {
    auto settings = lens_settings(16, 1.0, true);
    // The colour keeps red in its lowest byte and alpha in its highest, the reverse of how the hex
    // digits read.
    settings.ringColour = 0xFF0000FF;  // opaque red
    const auto ringed = drawn(draw_lens(settings, {50, 50}, grey_window()));
    EXPECT_EQ(pixel(ringed.picture, 20, 12), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));  // r + 0 at integer x 20
    EXPECT_EQ(pixel(ringed.picture, 12, 12), (std::array<std::uint8_t, 4>{90, 90, 90, 255}));
    settings.showRing = false;
    // Without the ring this pixel is transparent: its centre is 8.5 from the lens centre, outside
    // radius 8. The ring measures from whole coordinates, 20 - 12 = 8, and so does reach it.
    EXPECT_EQ(pixel(drawn(draw_lens(settings, {50, 50}, grey_window())).picture, 20, 12)[3], 0);

    settings.showRing = true;
    settings.square = true;
    const auto square = drawn(draw_lens(settings, {50, 50}, grey_window()));
    EXPECT_EQ(pixel(square.picture, 4, 4), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));  // the square's corner
}

TEST(LensRendering, OutsizedLensIsHiddenAndWarnedOnce) {
    system::testing::LogCapture log("pexlor_overlay");
    testing::Journal journal;
    testing::FakeWindow crosshair(journal, "crosshair", 1), alert(journal, "alert", 2), audio(journal, "audio", 3);
    OverlayState state;
    state.magnifier = lens_settings(1e9);
    state.lens = grey_window();
    LayerRenderer renderer;
    // The window starts out visible, so the later check proves that rendering hid it and not that
    // it was never shown.
    crosshair.visible = true;
    renderer.render_layers({crosshair, alert, audio}, state, {1920, 1080});
    renderer.render_layers({crosshair, alert, audio}, state, {1920, 1080});
    EXPECT_FALSE(crosshair.visible);
    EXPECT_TRUE(crosshair.presents.empty());
    const auto text = log.text();
    EXPECT_NE(text.find("magnifier lens of 1000000008x1000000008 px is too large"), std::string::npos) << text;
    // The second search starts one character past the first match, so it finds nothing only if two
    // renders gave a single warning.
    EXPECT_EQ(text.find("too large", text.find("too large") + 1), std::string::npos) << text;

    // A usable size brings the lens back through the same renderer; the earlier refusal does not
    // stick.
    state.magnifier.size = 16;
    renderer.render_layers({crosshair, alert, audio}, state, {1920, 1080});
    ASSERT_EQ(crosshair.presents.size(), 1u);
    EXPECT_EQ(crosshair.presents[0].width, 24u);

    state.lens.reset();  // enabled but nothing read back yet
    renderer.render_layers({crosshair, alert, audio}, state, {1920, 1080});
    EXPECT_FALSE(crosshair.visible);
}

}  // namespace
}  // namespace lens_drawing_test
}  // namespace pexlor::overlay
