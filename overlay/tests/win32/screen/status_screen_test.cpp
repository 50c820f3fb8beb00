// The status panel on a real screen under Wine: in its corner of the work
// area, drawn without fonts (a fresh Wine prefix has none), and gone when
// disabled.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/common/utf16.hpp"
#include "core/raster/color.hpp"
#include "overlay/text/fonts.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "overlay/status/status_panel.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace status_screen_test {
namespace {

using namespace screen_test;

// The result ends with a backslash because load_status_font's loader appends the file name to the
// folder as it is. If the UTF-16 conversion fails the result is an empty string, and an empty
// folder finds no font.
std::string windows_fonts_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    auto folder = core::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    return folder ? *folder + "\\Fonts\\" : std::string();
}

TEST(StatusPanelOnScreen, StandsInItsCornerWithoutFontsAndGoesWhenDisabled) {
    Harness harness;
    ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    // This gives every screenshot pixel a known colour: compare counts whatever differs from
    // kBackground as drawn.
    auto background = background_window(screen_w, screen_h);
    ASSERT_TRUE(background) << background.error();

    // The panel's blank-text layout is what a prefix without the fonts shows.
    ASSERT_EQ(load_status_font(windows_fonts_folder()), nullptr) << "this Wine prefix has a monospace font";

    RECT rect{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0));
    const WorkArea area{rect.left, rect.top, rect.right, rect.bottom};

    auto overlay = spawn_overlay(nullptr);
    ASSERT_TRUE(overlay) << overlay.error();
    ASSERT_NE(overlay->thread_id(), 0u);

    // The same settings object is sent to the overlay and used to build the expected picture
    // below, so the two cannot drift apart.
    StatusPanelSettings settings;
    settings.enabled = true;
    settings.corner = "bottom_right";
    settings.showProfile = true;
    settings.profileName = "Screen test";
    settings.crosshairOn = true;
    overlay->send(command::SetStatus{settings});

    const StatusLayout layout = layout_status_panel(settings, 96, nullptr);
    const auto [x, y] = place_status_panel(layout, core::status_corner_place(settings.corner), area);
    // Expected holds premultiplied pixels: over_background adds each channel to the dimmed
    // background without multiplying it by alpha again.
    const Expected expected{x, y, layout.width, layout.height,
                            core::to_premultiplied_bgra(draw_status_panel(layout, nullptr).pixels, 0.92)};
    // The expected position comes from place_status_panel itself, so the 16-pixel gap is checked
    // separately: with a work area ending at 1000 and a panel 200 wide, x must be 784.
    EXPECT_EQ(x, area.right - 16 - static_cast<std::int32_t>(layout.width));

    const Comparison shown = poll_screen(harness, screen_w, screen_h, &expected, around(expected));
    EXPECT_EQ(shown.mismatches, 0u) << shown.first;
    EXPECT_GT(shown.drawn, layout.width * layout.height / 2) << "the card is on the screen";

    settings.enabled = false;
    overlay->send(command::SetStatus{settings});
    // With a null expectation the whole region must be plain background. It is the same region as
    // before, so any remnant of the panel counts as a mismatch.
    const Comparison hidden = poll_screen(harness, screen_w, screen_h, nullptr, around(expected));
    EXPECT_EQ(hidden.mismatches, 0u) << hidden.first;

    overlay->shutdown();
}

}  // namespace
}  // namespace status_screen_test
}  // namespace pexlor::overlay
