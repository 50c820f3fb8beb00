// The tray thread's Win32 backend under Wine: its window as a second copy
// finds it, clicks and the hand-over message as the shell and a second copy
// send them, WM_QUIT, icons and shutdown. The menu needs a real click.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "system/tests/log_capture.hpp"
#include "system/tray/tray_handle.hpp"

namespace pexlor::system {
namespace tray_window_test {
namespace {

using namespace std::chrono_literals;

class TrayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        notify = std::make_shared<const std::function<void()>>([this] { ++notified; });
        auto spawned = spawn_tray(notify, {.crosshair = true, .magnifier = false, .audioRadar = true});
        ASSERT_TRUE(spawned) << spawned.error();
        tray.emplace(std::move(*spawned));
        window = FindWindowW(L"PexlorTrayWindow", nullptr);
    }
    void TearDown() override { tray.reset(); }

    // Polls until `count` actions have arrived or the deadline passes, then
    // waits a little longer so that an extra action would be seen too.
    std::vector<TrayAction> actions(std::size_t count) {
        std::vector<TrayAction> all;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (auto action = tray->try_action()) all.push_back(*action);
            else std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(100ms);
        while (auto action = tray->try_action()) all.push_back(*action);
        return all;
    }

    std::atomic<int> notified{0};
    WakeNotify notify;
    std::optional<TrayHandle> tray;
    HWND window = nullptr;
};

TEST_F(TrayWindowTest, WindowIsTopLevelAndFoundByItsClass) {
    EXPECT_NE(tray->thread_id(), 0u);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), tray->thread_id());
    // A message-only window's parent is HWND_MESSAGE, not the desktop.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(window));
    wchar_t title[16] = {};
    GetWindowTextW(window, title, 16);
    EXPECT_STREQ(title, L"Pexlor");
}

TEST_F(TrayWindowTest, LeftClickAndHandOverEachOpenTheSettingsOnce) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 1, WM_LBUTTONUP));
    EXPECT_EQ(actions(1), std::vector<TrayAction>{TrayAction::OpenSettings});
    EXPECT_EQ(notified.load(), 1);
    const UINT show = RegisterWindowMessageW(L"PexlorShowWindow");
    ASSERT_NE(show, 0u);
    ASSERT_TRUE(PostMessageW(window, show, 0, 0));
    EXPECT_EQ(actions(1), std::vector<TrayAction>{TrayAction::OpenSettings});
    EXPECT_EQ(notified.load(), 2);
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 1, WM_MOUSEMOVE));
    EXPECT_TRUE(actions(0).empty());
}

TEST_F(TrayWindowTest, QuitMessageLeavesTheThreadRunning) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostThreadMessageW(tray->thread_id(), WM_QUIT, 0, 0));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 1, WM_LBUTTONDBLCLK));
    EXPECT_EQ(actions(1), std::vector<TrayAction>{TrayAction::OpenSettings});
    EXPECT_TRUE(IsWindow(window));
}

// Both in the queue at once: the click behind the quit is not left asleep in it.
TEST_F(TrayWindowTest, AClickRightBehindAQuitMessageIsHandled) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostThreadMessageW(tray->thread_id(), WM_QUIT, 0, 0));
    ASSERT_TRUE(PostMessageW(window, WM_APP + 1, 1, WM_LBUTTONDBLCLK));
    EXPECT_EQ(actions(1), std::vector<TrayAction>{TrayAction::OpenSettings});
}

TEST_F(TrayWindowTest, GoodPictureReplacesTheIconAndABadOneIsRefused) {
    testing::LogCapture log("pexlor_overlay::tray");
    std::vector<std::uint8_t> picture(16 * 16 * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) picture[i] = picture[i + 3] = 255;
    tray->set_icon(picture, 16, 16);
    tray->set_icon(std::vector<std::uint8_t>(35), 3, 3);
    // The taskbar coming back: the icon is added again, with no complaint.
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(PostMessageW(window, taskbar_created, 0, 0));
    std::this_thread::sleep_for(200ms);
    tray->shutdown();  // the log is read once the thread has ended
    EXPECT_EQ(log.text(), "error could not create the configured tray icon\n");
}

TEST_F(TrayWindowTest, ShutdownRemovesTheWindowAndJoinsOnce) {
    ASSERT_NE(window, nullptr);
    tray->shutdown();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(FindWindowW(L"PexlorTrayWindow", nullptr), nullptr);
    tray->shutdown();  // sends again; nothing left to join
    tray.reset();
}

}  // namespace
}  // namespace tray_window_test
}  // namespace pexlor::system
