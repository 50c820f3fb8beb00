// The crosshair as it reaches a real screen: the overlay thread with its
// Win32 windows under Wine, checked pixel by pixel in X screenshots taken by
// tools/wine/screenshot-harness.sh, over a known background.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace crosshair_screen_test {
namespace {

using namespace screen_test;

// The test sends a crosshair to the running overlay thread, composes the same crosshair itself
// with compose_crosshair, and compares that picture with a screenshot of the real screen. The
// background window comes first, since half-transparent pixels can only be predicted over known
// colours. The screen is polled because commands take effect on the other thread at a later
// moment. Hiding the crosshair must then bring the plain background back in the same area.
TEST(CrosshairOnScreen, AppearsWhereTheCompositionSaysAndGoesWhenHidden) {
    Harness harness;
    ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    auto background = background_window(screen_w, screen_h);
    ASSERT_TRUE(background) << background.error();

    auto overlay = spawn_overlay(nullptr);
    ASSERT_TRUE(overlay) << overlay.error();
    ASSERT_NE(overlay->thread_id(), 0u);

    auto raster = core::create_raster(21, 21);
    ASSERT_TRUE(raster);
    core::draw_shape(*raster, "cross", 0xFF5030E0u, {8, 1, 2});
    // A single frame with the raster's pixels; the width and height given here have to match the
    // 21 by 21 raster.
    CrosshairFrames frames{{{raster->pixels, 0}}, 21, 21};
    CrosshairAppearance look;
    look.visible = true;
    look.scale = 2.0;
    // Unequal offsets with opposite signs, so swapped axes or a lost sign would put the picture in
    // the wrong place.
    look.offsetX = -40;
    look.offsetY = 25;
    look.outlineColor = 0x80000000u;  // half-transparent black: blended by the compositor
    overlay->send(command::SetFrames{frames});
    overlay->send(command::SetAppearance{look});

    // The overlay was sent no ring settings, so the local composition uses the defaults as well.
    const RingSettings ring;
    auto composed = compose_crosshair({frames, 0, look, ring, {screen_w, screen_h}});
    ASSERT_TRUE(std::holds_alternative<CrosshairPicture>(composed));
    const auto& picture = std::get<CrosshairPicture>(composed);
    // The composition gives straight RGBA, while the comparison works on premultiplied BGRA; the
    // factor 1.0 leaves the opacity unchanged.
    const Expected expected{picture.x, picture.y, picture.width, picture.height,
                            core::to_premultiplied_bgra(picture.rgba, 1.0)};

    const Comparison shown = poll_screen(harness, screen_w, screen_h, &expected, around(expected));
    EXPECT_EQ(shown.mismatches, 0u) << shown.first;
    // Zero mismatches alone could also come from an empty picture, so a minimum number of drawn
    // pixels is required too.
    EXPECT_GT(shown.drawn, 100u) << "the crosshair is on the screen";

    look.visible = false;
    overlay->send(command::SetAppearance{look});
    // With no expected picture the area has to show the background alone. The area is still taken
    // from the old picture, which is where leftovers would be.
    const Comparison hidden = poll_screen(harness, screen_w, screen_h, nullptr, around(expected));
    EXPECT_EQ(hidden.mismatches, 0u) << hidden.first;

    overlay->shutdown();
}

}  // namespace
}  // namespace crosshair_screen_test
}  // namespace pexlor::overlay
