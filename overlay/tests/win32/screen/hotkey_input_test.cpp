// A global hotkey pressed on the X keyboard while an ordinary window has the
// focus reaches the overlay thread as its event.
#include <windows.h>

#include <gtest/gtest.h>

#include "overlay/loop/overlay_handle.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace hotkey_input_test {
namespace {

using namespace screen_test;

// True once another window holds the combination: our own try is refused.
// Each try holds the combination for a moment, and an overlay registering in
// that moment is refused, so the tries are few and far apart.
bool held_elsewhere(UINT modifiers, UINT key) {
    for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
        std::this_thread::sleep_for(250ms);
        if (!RegisterHotKey(nullptr, 0xBFFF, modifiers, key)) return true;
        UnregisterHotKey(nullptr, 0xBFFF);
    }
    return false;
}

TEST(HotkeyInput, CtrlShiftF8InTheFirstSlotTogglesTheOverlay) {
    Harness harness;
    ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
    FocusWindow game(L"Pexlor hotkey target");
    ASSERT_TRUE(game.created());

    auto overlay = spawn_overlay(nullptr);
    ASSERT_TRUE(overlay) << overlay.error();
    ASSERT_NE(overlay->thread_id(), 0u);
    HotkeySet set;
    set.texts[0] = "Ctrl+Shift+F8";
    overlay->send(command::SetHotkeys{set});
    ASSERT_TRUE(held_elsewhere(MOD_CONTROL | MOD_SHIFT, VK_F8)) << "the overlay registered it";

    const auto unfocused = game.take_focus(harness, "Pexlor hotkey target");
    ASSERT_FALSE(unfocused) << *unfocused;
    const auto unpressed = harness.input("key ctrl+shift+F8");
    ASSERT_FALSE(unpressed) << *unpressed;

    std::optional<OverlayEvent> hotkey;
    for (const auto deadline = Clock::now() + 10s; !hotkey && Clock::now() < deadline;) {
        pump_own_messages();
        while (auto event = overlay->try_event())
            if (!std::holds_alternative<event::Metrics>(*event)) hotkey = std::move(event);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(hotkey) << "no event from the hotkey";
    EXPECT_TRUE(std::holds_alternative<event::ToggleOverlay>(*hotkey));
    overlay->shutdown();
    EXPECT_TRUE(RegisterHotKey(nullptr, 0xBFFF, MOD_CONTROL | MOD_SHIFT, VK_F8)) << "released when the overlay ends";
    UnregisterHotKey(nullptr, 0xBFFF);
}

}  // namespace
}  // namespace hotkey_input_test
}  // namespace pexlor::overlay
