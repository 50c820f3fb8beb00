// RegisterHotKey and the low-level keyboard hook under Wine. Keys come from
// SendInput, which reaches low-level hooks like typed keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "system/tests/log_capture.hpp"
#include "overlay/hotkeys/hotkeys.hpp"
#include "overlay/ring/ring_keys.hpp"
#include "overlay/hotkeys/win32/hotkey_service.hpp"
#include "overlay/platform/win32/layered_window.hpp"
#include "overlay/ring/win32/ring_key_watch.hpp"

namespace pexlor::overlay::win32 {
namespace hotkeys_and_key_watch_test {
namespace {

using namespace std::chrono_literals;

// These tests drive the real hotkey service and keyboard hook and compare the outcome with exact
// ids, key masks and log text. In the hotkey test two windows compete for one combination through
// the same service, so the refusal, the release and the retry have to run in that order. In the
// key test send_key injects a press or release, and wait_for_mask polls the watch until the mask
// settles, because the hook handles keys on another thread. Both tests give back what they
// registered or installed before they end.
TEST(Win32Hotkeys, ACombinationHeldByAnotherWindowIsRefusedUntilReleased) {
    auto first = LayeredWindow::create(L"PexlorOverlayWindow");
    auto second = LayeredWindow::create(L"PexlorTestOtherApp");
    ASSERT_TRUE(first && second);
    Win32HotkeyService service;
    const HotkeyRegistration ctrl_alt_f7[] = {{3, kModControl | kModAlt, 0x76}};
    ASSERT_EQ(register_hotkeys(service, (*second)->handle(), ctrl_alt_f7), (std::vector<std::int32_t>{3}));
    {
        // The capture lives only in this block, so the exact text below covers this one call and
        // not the registrations before and after it. The refused id 3 is missing from the result
        // while id 1 still succeeds: one refusal does not stop the rest of the list.
        system::testing::LogCapture log("pexlor_overlay::win");
        const HotkeyRegistration wanted[] = {{1, kModControl | kModShift, 0x77}, {3, kModControl | kModAlt, 0x76}};
        EXPECT_EQ(register_hotkeys(service, (*first)->handle(), wanted), (std::vector<std::int32_t>{1}));
        EXPECT_EQ(log.text(), "warning hotkey 3 (vk 0x76) is already in use by another app\n");
    }
    // The holder has to let go first. The same request that was just refused for the first window
    // then succeeds.
    service.unregister((*second)->handle(), 3);
    EXPECT_EQ(register_hotkeys(service, (*first)->handle(), ctrl_alt_f7), (std::vector<std::int32_t>{3}));
    service.unregister((*first)->handle(), 1);
    service.unregister((*first)->handle(), 3);
    service.unregister((*first)->handle(), 3);  // no longer registered: ignored
}

// The ASSERT ends only this helper when the injection fails; the calling test runs on and shows
// the failure in its mask checks.
void send_key(WORD key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// Polls the mask until it reads `want`; the last value read.
std::uint32_t wait_for_mask(RingKeyWatch& watch, std::uint32_t want) {
    // The mask is read once before the loop, so a mask that already matches returns without
    // sleeping. After five seconds the last value is returned as it is, and the caller's EXPECT_EQ
    // prints it.
    std::uint32_t seen = watch.held_keys();
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         seen != want && std::chrono::steady_clock::now() < deadline; seen = watch.held_keys())
        std::this_thread::sleep_for(5ms);
    return seen;
}

TEST(Win32KeyWatch, TracksMovementKeysOnItsOwnThreadAndForgetsThemWhenRemoved) {
    RingHookWatch watch;
    system::testing::LogCapture log("pexlor_overlay::input");
    ASSERT_TRUE(watch.install());
    EXPECT_TRUE(watch.install()) << "already installed";
    // This thread never pumps messages: the hook answers on its own thread.
    send_key('W', true);
    send_key(VK_LEFT, true);
    EXPECT_EQ(wait_for_mask(watch, kHeldW | kHeldLeft), kHeldW | kHeldLeft);
    // Releasing W clears its bit alone and the left arrow stays. X is pressed as a key outside the
    // expected mask, so it must add nothing.
    send_key('W', false);
    send_key('X', true);
    EXPECT_EQ(wait_for_mask(watch, kHeldLeft), kHeldLeft);
    send_key('X', false);
    send_key(VK_LEFT, false);
    EXPECT_EQ(wait_for_mask(watch, 0), 0u);

    // D is still down when the watch is removed, so its release can no longer reach the hook.
    // Without the clearing in remove, the bit would stay set.
    send_key('D', true);
    EXPECT_EQ(wait_for_mask(watch, kHeldD), kHeldD);
    watch.remove();
    EXPECT_EQ(watch.held_keys(), 0u) << "removal clears a held key";
    // Sent after the removal to leave the keyboard with D up; otherwise the later steps would
    // start with a key held down.
    send_key('D', false);
    watch.remove();  // a second removal does nothing
    ASSERT_TRUE(watch.install());
    EXPECT_EQ(watch.held_keys(), 0u);
    send_key('S', true);
    EXPECT_EQ(wait_for_mask(watch, kHeldS), kHeldS) << "installed again, it watches again";
    send_key('S', false);
    EXPECT_EQ(wait_for_mask(watch, 0), 0u);
    watch.remove();
    // The exact text also proves that the repeated install and the repeated remove log nothing:
    // two real installs and two real removals give four lines.
    EXPECT_EQ(log.text(),
              "info dynamic-ring keyboard hook installed\n"
              "info dynamic-ring keyboard hook removed\n"
              "info dynamic-ring keyboard hook installed\n"
              "info dynamic-ring keyboard hook removed\n");
}

}  // namespace
}  // namespace hotkeys_and_key_watch_test
}  // namespace pexlor::overlay::win32
