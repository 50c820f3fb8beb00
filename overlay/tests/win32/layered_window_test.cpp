// The Win32 layered window under Wine: styles, showing, hiding and the checks
// on what it is asked to present.
#include "overlay/platform/win32/layered_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace pexlor::overlay::win32 {
namespace layered_window_test {
namespace {

// The tests create real layered windows, present small pictures and then ask Windows itself for
// the styles, rectangle and visibility, so they check the effect and not the wrapper's own record.
// Pictures go in by three routes: finished bytes, a callback that fills the bitmap, and a callback
// that is also told whether the old bytes are still there. Pixels take four bytes each, so a 4 by
// 3 picture is 48 bytes. This helper turns the wrapper's integer handle back into an HWND for
// those queries.
HWND hwnd_of(const LayeredWindow& window) { return reinterpret_cast<HWND>(window.handle()); }

TEST(LayeredWindow, ClickThroughTopmostToolWindowThatStartsHidden) {
    auto window = LayeredWindow::create(L"PexlorOverlayWindow");
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = hwnd_of(**window);
    // Masking before comparing requires each bit of the constant to be set, yet tolerates further
    // extended style bits that the system may add.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & 0x080800A8u, 0x080800A8u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    EXPECT_STREQ(name, L"PexlorOverlayWindow");
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // A second window of the same class reuses the registered class.
    EXPECT_TRUE(LayeredWindow::create(L"PexlorOverlayWindow"));
}

TEST(LayeredWindow, PresentShowsMovesAndHides) {
    auto window = LayeredWindow::create(L"PexlorAlertWindow");
    ASSERT_TRUE(window) << window.error();
    const HWND hwnd = hwnd_of(**window);
    // An empty size is a request to hide, so the empty pixel span is accepted and no length error
    // comes back.
    EXPECT_TRUE((*window)->present(5, 5, 10, 0, {})) << "height 0 on a hidden window: nothing, success";
    EXPECT_FALSE(IsWindowVisible(hwnd));

    std::vector<std::uint8_t> pixels(4 * 3 * 4, 0x80);
    ASSERT_TRUE((*window)->present(40, 30, 4, 3, pixels));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right - rect.left, 4);
    EXPECT_EQ(rect.bottom - rect.top, 3);
    // Only x changes here, from 40 to 50, so the call has to move the window even though the size
    // and the bytes are the same.
    ASSERT_TRUE((*window)->present(50, 30, 4, 3, pixels)) << "same size again reuses the bitmap";
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 50);

    EXPECT_TRUE((*window)->present(0, 0, 0, 3, {})) << "width 0 hides too";
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST(LayeredWindow, RefusesPixelsOfTheWrongLength) {
    auto window = LayeredWindow::create(L"PexlorStatusWindow");
    ASSERT_TRUE(window) << window.error();
    // One byte less than 4 x 3 x 4 = 48, the smallest shortfall, so a check that rounds to whole
    // pixels or rows would not catch it.
    std::vector<std::uint8_t> short_pixels(4 * 3 * 4 - 1, 0xFF);
    const auto result = (*window)->present(0, 0, 4, 3, short_pixels);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "present: the picture holds 47 bytes, expected 48");
    // A refused picture must leave the hidden window hidden, not show it empty.
    EXPECT_FALSE(IsWindowVisible(hwnd_of(**window)));
}

TEST(LayeredWindow, DrawsStraightIntoItsBitmap) {
    auto window = LayeredWindow::create(L"PexlorAlertWindow");
    ASSERT_TRUE(window) << window.error();
    // Keeps the address given to each draw. The addresses are only compared with each other later,
    // never read through.
    std::vector<std::uint8_t*> memory;
    const auto draw = [&](std::span<std::uint8_t> bgra) {
        EXPECT_EQ(bgra.size(), 4u * 3 * 4);
        std::fill(bgra.begin(), bgra.end(), std::uint8_t{0x40});
        memory.push_back(bgra.data());
    };
    ASSERT_TRUE((*window)->present_drawn(10, 10, 4, 3, draw));
    ASSERT_TRUE((*window)->present_drawn(12, 10, 4, 3, draw));
    // One entry per present shows that the callback ran exactly once each time; it also guards the
    // two index reads below.
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory[0], memory[1]) << "the same size draws into the same bitmap";
    EXPECT_TRUE(IsWindowVisible(hwnd_of(**window)));
}

// A redraw is told the bitmap still holds the last present's bytes only
// while the size stays, whatever wrote them.
TEST(LayeredWindow, ARedrawKnowsWhenItsBitmapHoldsTheLastBytes) {
    auto window = LayeredWindow::create(L"PexlorAlertWindow");
    ASSERT_TRUE(window) << window.error();
    // The first bytes come from a plain present, so the first case below shows that a redraw can
    // rely on bytes it did not write itself.
    const std::vector<std::uint8_t> picture(4 * 3 * 4, 0x31);
    ASSERT_TRUE((*window)->present(10, 10, 4, 3, picture));
    struct Case {
        const char* what;
        std::uint32_t width, height;
        bool held;
    };
    // The order matters, since each case starts from the bitmap the one before it left. 3 x 4
    // needs the same 48 bytes as 4 x 3 but must still count as another size, because the rows have
    // a different length.
    const Case cases[] = {
        {"after a present of the same size", 4, 3, true},
        {"after a redraw of the same size", 4, 3, true},
        {"another size", 3, 4, false},
        {"that size again", 3, 4, true},
    };
    std::uint8_t next = 0x50;
    // `last` is what the bitmap should hold on entry and `next` is what the callback writes. The
    // first case expects 0x31 and writes 0x50, the second expects 0x50 and writes 0x51, the third
    // skips the check and writes 0x52, and the fourth expects 0x52.
    std::uint8_t last = 0x31;
    for (const auto& c : cases) {
        ASSERT_TRUE((*window)->present_redrawn(0, 0, c.width, c.height, [&](std::span<std::uint8_t> bgra, bool held) {
            EXPECT_EQ(held, c.held) << c.what;
            if (held) {
                EXPECT_TRUE(std::ranges::all_of(bgra, [&](std::uint8_t b) { return b == last; })) << c.what;
            }
            std::ranges::fill(bgra, next);
        }));
        last = next++;
    }
}

TEST(LayeredWindow, ReportsADisplayModeChangeOnce) {
    auto window = LayeredWindow::create(L"PexlorOverlayWindow");
    ASSERT_TRUE(window) << window.error();
    // The flag is not tied to a window, so an earlier test or a real mode change may have left it
    // set. This call empties it, and the next line then has a known start.
    take_display_change();
    EXPECT_FALSE(take_display_change());
    // SendMessageW to a window of the same thread returns after its window procedure has run, so
    // the flag can be read at once without pumping messages.
    SendMessageW(hwnd_of(**window), WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
    EXPECT_TRUE(take_display_change());
    EXPECT_FALSE(take_display_change());
}

}  // namespace
}  // namespace layered_window_test
}  // namespace pexlor::overlay::win32
