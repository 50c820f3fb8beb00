// Capture sources and window capture over real windows of another process
// (tests/win32/helper). Cloaking and compositor bounds answer only on real
// Windows; the fakes cover them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "overlay/engine/capture_sources.hpp"
#include "overlay/win32/window_capture.hpp"
#include "overlay/win32/window_facts.hpp"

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
        command = command.substr(0, command.find_last_of(L"\\/") + 1) + L"overlay_capture_helper.exe";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(command.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        CloseHandle(process_.hThread);
        for (const auto deadline = std::chrono::steady_clock::now() + 15s;
             !ready() && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(20ms);
    }
    ~Helper() {
        if (process_.hProcess == nullptr) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hProcess);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    static HWND find(const wchar_t* title) { return FindWindowW(L"PexlorCaptureHelper", title); }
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
    std::vector<std::string> ours;
    for (const auto& source : sources)
        if (source.title.starts_with("Pexlor")) ours.push_back(source.title);
    EXPECT_EQ(ours, std::vector<std::string>{"Pexlor capture helper"})
        << "the tool, minimised and untitled windows and our own are left out";

    const auto found = find_capture_source(facts, "Pexlor capture helper");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hwnd, handle_of(titled));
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

// Whether this system lets the lens see another process's window, by each
// way there is; printed for the record, and the notice checked where
// duplication is refused.
TEST_F(CaptureWindows, DuplicationOfTheHelpersOutputOrItsNotice) {
    const HWND titled = Helper::find(L"Pexlor capture helper");
    RECT client{};
    GetClientRect(titled, &client);
    POINT corner{0, 0};
    ClientToScreen(titled, &corner);

    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    SelectObject(memory, bitmap);
    const BOOL printed = PrintWindow(titled, memory, PW_CLIENTONLY);
    const COLORREF printed_corner = GetPixel(memory, 10, 10);
    const HDC window_dc = GetDC(titled);
    const BOOL blitted = BitBlt(memory, 0, 0, client.right, client.bottom, window_dc, 0, 0, SRCCOPY);
    const COLORREF blitted_corner = GetPixel(memory, 10, 10);
    ReleaseDC(titled, window_dc);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    std::printf("PrintWindow: %d, pixel (10, 10) %06lx; BitBlt of its DC: %d, pixel %06lx (red is 0000ff)\n",
                printed, static_cast<unsigned long>(printed_corner), blitted,
                static_cast<unsigned long>(blitted_corner));

    auto capture = win32::make_duplication_capture();
    const auto ready = capture->init_graphics();
    std::printf("init_graphics: %s\n", ready ? "ready" : ready.error().c_str());
    if (!ready) {
        EXPECT_EQ(ready.error(), "This version of Windows does not support window capture.");
        return;
    }
    auto session = capture->capture_item_for_window(handle_of(titled));
    std::printf("capture_item_for_window: %s\n", session ? "capturing" : session.error().c_str());
    if (!session) {
        EXPECT_TRUE(session.error().starts_with("could not start capture: DuplicateOutput: ")) << session.error();
        return;
    }
    // The red quadrant's corner, in the window's surface (its frame rectangle).
    RECT frame{};
    GetWindowRect(titled, &frame);
    const WindowBounds window{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    const std::uint32_t x = static_cast<std::uint32_t>(corner.x - frame.left) + 4;
    const std::uint32_t y = static_cast<std::uint32_t>(corner.y - frame.top) + 4;
    std::vector<std::uint8_t> bytes;
    std::optional<RegionCopy> copy;
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         !copy && std::chrono::steady_clock::now() < deadline;) {
        copy = (*session)->read_region(window, {x, y, x + 4, y + 4}, true, bytes);
        if (!copy) std::this_thread::sleep_for(16ms);
    }
    ASSERT_TRUE(copy) << "no frame came";
    EXPECT_TRUE(copy->frame_time) << "the first image carries a frame time";
    ASSERT_GE(bytes.size(), std::size_t{copy->row_pitch} * 4);
    EXPECT_EQ(bytes[0], 0x00);  // B
    EXPECT_EQ(bytes[1], 0x00);  // G
    EXPECT_EQ(bytes[2], 0xFF);  // R
}

}  // namespace
}  // namespace capture_windows_test
}  // namespace pexlor::overlay
