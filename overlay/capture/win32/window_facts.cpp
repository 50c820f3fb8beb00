/*
 * Answers questions about windows by asking the system afresh on each call, with nothing kept in
 * between. Handles travel as integers and become HWNDs in hwnd() just before use; rectangles pass
 * through from_rect to become a position and a size. A window may close between two calls, so a
 * failed query gives an empty value such as nullopt, 0, false or an empty string.
 */
#include "overlay/capture/win32/window_facts.hpp"

#include <windows.h>
#include <dwmapi.h>

namespace pexlor::overlay::win32 {

namespace {

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// Right and bottom lie just outside the rectangle: {100, 50, 900, 650} becomes 800 x 600 at 100,
// 50.
WindowBounds from_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

BOOL CALLBACK collect_window(HWND window, LPARAM into) {
    // `into` carries the address of the caller's vector, which outlives the enumeration.
    reinterpret_cast<std::vector<WindowHandle>*>(into)->push_back(reinterpret_cast<WindowHandle>(window));
    return TRUE;
}

}  // namespace

std::vector<WindowHandle> Win32WindowFacts::top_level_windows() {
    std::vector<WindowHandle> windows;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

WindowHandle Win32WindowFacts::foreground_window() { return reinterpret_cast<WindowHandle>(GetForegroundWindow()); }
bool Win32WindowFacts::is_window(WindowHandle window) { return IsWindow(hwnd(window)) != FALSE; }
bool Win32WindowFacts::is_visible(WindowHandle window) { return IsWindowVisible(hwnd(window)) != FALSE; }
bool Win32WindowFacts::is_minimised(WindowHandle window) { return IsIconic(hwnd(window)) != FALSE; }

bool Win32WindowFacts::is_tool_window(WindowHandle window) {
    return (static_cast<DWORD>(GetWindowLongW(hwnd(window), GWL_EXSTYLE)) & WS_EX_TOOLWINDOW) != 0;
}

std::uint32_t Win32WindowFacts::process_id(WindowHandle window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd(window), &pid);
    return pid;
}

std::uint32_t Win32WindowFacts::current_process_id() { return GetCurrentProcessId(); }

std::optional<bool> Win32WindowFacts::is_cloaked(WindowHandle window) {
    DWORD cloaked = 0;
    if (FAILED(DwmGetWindowAttribute(hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof cloaked))) return std::nullopt;
    // Any nonzero value names a reason for cloaking. Such a window can still count as visible to
    // IsWindowVisible.
    return cloaked != 0;
}

std::u16string Win32WindowFacts::class_name(WindowHandle window) {
    wchar_t buffer[256] = {};
    const int length = GetClassNameW(hwnd(window), buffer, 256);
    if (length <= 0) return {};
    return {reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length)};
}

std::u16string Win32WindowFacts::title(WindowHandle window) {
    const int length = GetWindowTextLengthW(hwnd(window));
    if (length < 1) return {};
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    // The title may have changed since its length was read, so the count copied here decides.
    const int copied = GetWindowTextW(hwnd(window), buffer.data(), length + 1);
    if (copied < 1) return {};
    return {reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(copied)};
}

// Leaves out the invisible resize borders that window_rect can include.
std::optional<WindowBounds> Win32WindowFacts::compositor_bounds(WindowHandle window) {
    RECT frame{};
    if (FAILED(DwmGetWindowAttribute(hwnd(window), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)))
        return std::nullopt;
    return from_rect(frame);
}

std::optional<WindowBounds> Win32WindowFacts::window_rect(WindowHandle window) {
    RECT rect{};
    if (!GetWindowRect(hwnd(window), &rect)) return std::nullopt;
    return from_rect(rect);
}

}  // namespace pexlor::overlay::win32
