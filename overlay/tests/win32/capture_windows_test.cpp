// Capture sources and window capture over real windows of another process
// (tests/win32/helper). Cloaking, compositor bounds and Windows.Graphics.Capture
// answer only on real Windows; the fakes cover them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "overlay/capture/capture_sources.hpp"
#include "overlay/capture/graphics_capture.hpp"
#include "overlay/capture/win32/window_capture.hpp"
#include "overlay/capture/win32/window_facts.hpp"

namespace pexlor::overlay {
namespace capture_windows_test {
namespace {

using namespace std::chrono_literals;

WindowHandle handle_of(HWND window) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)); }

// The helper process, started from beside this test and ended with it.
class Helper {
public:
    Helper() {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring command(path, length);
        // The helper lies in the test's own folder: the cut keeps the path up to and including its
        // last separator.
        command = command.substr(0, command.find_last_of(L"\\/") + 1) + L"overlay_capture_helper.exe";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The path goes in as the application name, so spaces in it need no quotes. If the start
        // fails, process_ stays empty, ready() finds no windows and SetUp reports it.
        if (!CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        CloseHandle(process_.hThread);
        // The windows appear some time after the process starts, so this polls every 20 ms for up
        // to 15 s. Running out of time is not reported here but by SetUp.
        for (const auto deadline = std::chrono::steady_clock::now() + 15s;
             !ready() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(20ms);
    }
    ~Helper() {
        if (process_.hProcess == nullptr) return;
        TerminateProcess(process_.hProcess, 0);
        // TerminateProcess starts the end and returns without waiting for it, so this gives the
        // process up to 5 s to be gone.
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hProcess);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Asks for the window class as well as the title, so a window of another class with the same
    // title is not taken.
    static HWND find(const wchar_t* title) { return FindWindowW(L"PexlorCaptureHelper", title); }
    // The minimised window must also have reached that state: until IsIconic holds, it could still
    // be listed as a source and upset the listing test.
    bool ready() const {
        const HWND minimised = find(L"Pexlor helper minimised");
        return find(L"Pexlor capture helper") && find(L"Pexlor helper tool") && minimised && IsIconic(minimised);
    }

private:
    PROCESS_INFORMATION process_{};
};

class CaptureWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { helper = new Helper; }
    static void TearDownTestSuite() {
        delete helper;
        helper = nullptr;
    }
    // A failed ASSERT here keeps the test body from running without the windows.
    void SetUp() override { ASSERT_TRUE(helper->ready()) << "the helper's windows did not appear"; }

    static Helper* helper;
    win32::Win32WindowFacts facts;
};
Helper* CaptureWindows::helper = nullptr;

TEST_F(CaptureWindows, ListsTheTitledWindowOnlyAndFindsItByTitle) {
    // One of our own, titled and shown: never a source.
    const HWND own = CreateWindowExW(0, L"STATIC", L"Pexlor capture test's own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                     200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    const HWND titled = Helper::find(L"Pexlor capture helper");
    const auto sources = list_capture_sources(facts);
    // The desktop may hold windows of other programs, so just the titles starting with Pexlor are
    // compared; the helper's titled windows and our own have that prefix.
    std::vector<std::string> ours;
    for (const auto& source : sources)
        if (source.title.starts_with("Pexlor")) ours.push_back(source.title);
    EXPECT_EQ(ours, std::vector<std::string>{"Pexlor capture helper"})
        << "the tool, minimised and untitled windows and our own are left out";

    const auto found = find_capture_source(facts, "Pexlor capture helper");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hwnd, handle_of(titled));
    // Looking up by title leaves out the same windows as the listing, so knowing a title is not
    // enough to reach them.
    EXPECT_FALSE(find_capture_source(facts, "Pexlor helper tool"));
    EXPECT_FALSE(find_capture_source(facts, "Pexlor helper minimised"));
    EXPECT_FALSE(find_capture_source(facts, "Pexlor capture test's own"));
    EXPECT_FALSE(find_capture_source(facts, "pexlor capture helper")) << "titles match exactly";

    const auto bounds = window_bounds(facts, handle_of(titled));
    ASSERT_TRUE(bounds) << "GetWindowRect stands in for the compositor's frame";
    RECT rect{};
    GetWindowRect(titled, &rect);
    EXPECT_EQ(*bounds, (WindowBounds{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}));
    DestroyWindow(own);
}

// The helper's red quadrant through Windows.Graphics.Capture where the system
// has it; where it has not (Wine), the notice the lens shows, every time.
TEST_F(CaptureWindows, TheHelpersPixelsOrTheUnsupportedNotice) {
    const HWND titled = Helper::find(L"Pexlor capture helper");
    GraphicsCapture capture(win32::make_graphics_capture_api());
    const auto ready = capture.init_graphics();
    std::printf("init_graphics: %s\n", ready ? "ready" : ready.error().c_str());
    if (!ready) {
        EXPECT_EQ(ready.error(), "This version of Windows does not support window capture.");
        EXPECT_EQ(capture.init_graphics().error(), ready.error()) << "asked again, answered the same";
        EXPECT_FALSE(capture.open_capture(handle_of(titled)));
        return;
    }
    auto session = capture.open_capture(handle_of(titled));
    ASSERT_TRUE(session) << session.error();
    RECT frame{};
    GetWindowRect(titled, &frame);
    POINT corner{0, 0};
    // This gives the client area's corner in screen coordinates, so corner minus frame is the
    // space taken by the border and title bar.
    ClientToScreen(titled, &corner);
    // The surface is the window's frame, possibly at another scale.
    const SurfaceSize surface = (*session)->surface_size();
    const double scale = static_cast<double>(surface.width) / (frame.right - frame.left);
    // 4 px into the client area, clear of its edge. With a client area 8 px in from the frame and
    // a surface 1.5 times the frame, x is (8 + 4) * 1.5 = 18.
    const auto x = static_cast<std::uint32_t>((corner.x - frame.left + 4) * scale);
    const auto y = static_cast<std::uint32_t>((corner.y - frame.top + 4) * scale);
    std::vector<std::uint8_t> bytes;
    std::optional<RegionCopy> copy;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !copy && std::chrono::steady_clock::now() < deadline;) {
        InvalidateRect(titled, nullptr, TRUE);  // a frame comes when the window redraws
        // An empty result means no frame yet, so the loop asks for another redraw and reads again
        // for up to 5 s.
        copy = (*session)->read_region({x, y, x + 4, y + 4}, bytes);
        if (!copy) std::this_thread::sleep_for(16ms);
    }
    ASSERT_TRUE(copy) << "no frame came";
    EXPECT_TRUE(copy->frame_time);
    // A row may be padded beyond its 16 bytes of pixels, so the size is checked by row_pitch, and
    // before the bytes are indexed.
    ASSERT_GE(bytes.size(), std::size_t{copy->row_pitch} * 4);
    EXPECT_EQ(bytes[0], 0x00);  // B
    EXPECT_EQ(bytes[1], 0x00);  // G
    EXPECT_EQ(bytes[2], 0xFF);  // R
}

}  // namespace
}  // namespace capture_windows_test
}  // namespace pexlor::overlay
