// A triggered image bind on a real screen under Wine: shown at its place in
// the alert window, gone once its duration and fade have passed.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/raster/color.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace bind_screen_test {
namespace {

using namespace screen_test;

TEST(BindOnScreen, AnImageBindShowsInItsPlaceAndGoesAfterItsFade) {
    Harness harness;
    ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    auto background = background_window(screen_w, screen_h);
    ASSERT_TRUE(background) << background.error();

    auto overlay = spawn_overlay(nullptr);
    ASSERT_TRUE(overlay) << overlay.error();
    ASSERT_NE(overlay->thread_id(), 0u);

    // 20 x 10, left half orange, right half half-transparent blue.
    OverlayBind bind{"pic", "", BindKind::image};
    bind.width = 20;
    bind.height = 10;
    bind.scale = 2;
    RgbaFrame frame;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            frame.pixels.insert(frame.pixels.end(), x < 10 ? std::initializer_list<std::uint8_t>{0xF0, 0x80, 0x10, 0xFF}
                                                           : std::initializer_list<std::uint8_t>{0x10, 0x30, 0xE0, 0x80});
    bind.frames = {frame};
    // Long enough to be seen through a few screenshots on a loaded machine.
    bind.durationMs = 6000;
    BindLayout layout;
    layout.posX = 0.25;
    layout.posY = 0.75;
    layout.fadeMs = 400;
    overlay->send(command::SetBindLayout{layout});
    overlay->send(command::SetBinds{{bind}});
    const auto triggered = Clock::now();
    overlay->send(command::TriggerBind{"pic"});

    // The window: 40 x 20 of content with 4 clear pixels on every side.
    Expected expected;
    expected.width = 48;
    expected.height = 28;
    expected.x = static_cast<std::int32_t>(std::lround(screen_w * 0.25 - 24));
    expected.y = static_cast<std::int32_t>(std::lround(screen_h * 0.75 - 14));
    std::vector<std::uint8_t> rgba(48 * 28 * 4, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            std::copy_n(&frame.pixels[((y / 2) * 20 + x / 2) * 4], 4, &rgba[((y + 4) * 48 + x + 4) * 4]);
    expected.bgra = core::to_premultiplied_bgra(rgba, 1.0);

    const Comparison shown = poll_screen(harness, screen_w, screen_h, &expected, around(expected), 5s);
    EXPECT_EQ(shown.mismatches, 0u) << shown.first;
    EXPECT_GT(shown.drawn, 700u) << "the picture is on the screen";

    const Comparison gone = poll_screen(harness, screen_w, screen_h, nullptr, around(expected), 30s);
    const auto gone_after = Clock::now() - triggered;
    EXPECT_EQ(gone.mismatches, 0u) << gone.first;
    EXPECT_GE(gone_after, std::chrono::milliseconds(6000)) << "hidden before its duration ended";

    overlay->shutdown();
}

}  // namespace
}  // namespace bind_screen_test
}  // namespace pexlor::overlay
