/*
 * Shows pictures in a layered window by way of a memory bitmap. present and present_drawn both end
 * in present_redrawn, which keeps one DIB section of the current size selected into the memory
 * context, lets the callback write the pixels and hands the result to UpdateLayeredWindow.
 * Separately, the window procedure notes a display change in a per-thread flag that
 * take_display_change reads and clears, so that call belongs on the thread that created the
 * windows.
 */
#include "overlay/platform/win32/layered_window.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "system/common/system_error.hpp"
#include "system/cursor/system_cursor.hpp"

namespace pexlor::overlay::win32 {

namespace {
// Windows runs a window's procedure on the thread that created it, so one flag per thread needs no
// lock.
thread_local bool display_changed = false;
constexpr DWORD kOverlayExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
static_assert(kOverlayExStyle == 0x080800A8);
}  // namespace

std::expected<std::unique_ptr<LayeredWindow>, std::string> LayeredWindow::create(const wchar_t* class_name) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (module == nullptr) return std::unexpected(system::last_system_error("GetModuleHandleW"));
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = overlay_wnd_proc;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);  // an already registered class is simply reused
    // Without WS_VISIBLE the window starts hidden, which matches visible_ being false; the first
    // successful present shows it.
    HWND window = CreateWindowExW(kOverlayExStyle, class_name, L"Pexlor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  module, nullptr);
    if (window == nullptr) return std::unexpected(system::last_system_error("CreateWindowExW"));
    HDC memory_dc = CreateCompatibleDC(nullptr);
    if (memory_dc == nullptr) {
        // The error text is taken before DestroyWindow, which may change the thread's last error.
        auto error = system::last_system_error("CreateCompatibleDC");
        DestroyWindow(window);
        return std::unexpected(std::move(error));
    }
    return std::unique_ptr<LayeredWindow>(new LayeredWindow(window, memory_dc));
}

// The bitmap goes before the context, because release_bitmap still has to select the original
// bitmap back into it. DestroyWindow works only on the creating thread, and the WM_DESTROY it
// sends makes overlay_wnd_proc post a quit message there.
LayeredWindow::~LayeredWindow() {
    DestroyWindow(window_);  // a failure is ignored
    release_bitmap();
    if (memory_dc_ != nullptr) DeleteDC(memory_dc_);
}

// width_ and height_ keep their old values; the null bitmap_ alone makes the next present build a
// new section.
void LayeredWindow::release_bitmap() {
    if (bitmap_ == nullptr) return;
    if (original_bitmap_ != nullptr) SelectObject(memory_dc_, original_bitmap_);
    DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
}

void LayeredWindow::hide() {
    if (!visible_) return;
    ShowWindow(window_, SW_HIDE);
    visible_ = false;
}

std::expected<void, std::string> LayeredWindow::present(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                        std::uint32_t height, std::span<const std::uint8_t> bgra) {
    const std::uint64_t expected_bytes = std::uint64_t{width} * height * 4;
    // The copy below takes its length from the window's memory, so the source must match it
    // exactly. A zero side skips the check, since that call only hides the window and copies
    // nothing.
    if (width != 0 && height != 0 && bgra.size() != expected_bytes)
        return std::unexpected(
            fmt::format("present: the picture holds {} bytes, expected {}", bgra.size(), expected_bytes));
    return present_drawn(x, y, width, height,
                         [&](std::span<std::uint8_t> pixels) { std::memcpy(pixels.data(), bgra.data(), pixels.size()); });
}

std::expected<void, std::string> LayeredWindow::present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                             std::uint32_t height, const DrawPixels& draw) {
    return present_redrawn(x, y, width, height, [&](std::span<std::uint8_t> pixels, bool) { draw(pixels); });
}

std::expected<void, std::string> LayeredWindow::present_redrawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                               std::uint32_t height, const RedrawPixels& draw) {
    if (width == 0 || height == 0) {
        hide();
        return {};
    }
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    // The limit is 2147483647 bytes: 16384 x 16384 px needs 1073741824 and passes, while 32768 x
    // 16384 px needs one byte more than the limit and is refused.
    if (bytes > 0x7FFFFFFFu) return std::unexpected(fmt::format("present: {}x{} px is too large", width, height));

    // A section of the same size is reused with its bytes intact, so the callback may redraw only
    // what changed; a new size means a new section and a full drawing.
    const bool held = bitmap_ != nullptr && width_ == width && height_ == height;
    if (!held) {
        release_bitmap();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = static_cast<LONG>(width);
        info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr) {
            auto error = system::last_system_error("CreateDIBSection");
            if (bitmap != nullptr) DeleteObject(bitmap);
            return std::unexpected(std::move(error));
        }
        HGDIOBJ previous = SelectObject(memory_dc_, bitmap);
        // The context's own bitmap is caught at the first selection only and then serves each
        // later release.
        if (original_bitmap_ == nullptr) original_bitmap_ = previous;
        bitmap_ = bitmap;
        bits_ = bits;
        width_ = width;
        height_ = height;
    }
    // GDI may still be reading the section from the last update.
    GdiFlush();
    draw(std::span(static_cast<std::uint8_t*>(bits_), static_cast<std::size_t>(bytes)), held);

    if (!SetWindowPos(window_, HWND_TOPMOST, x, y, static_cast<int>(width), static_cast<int>(height), SWP_NOACTIVATE))
        return std::unexpected(system::last_system_error("SetWindowPos"));
    SIZE size{static_cast<LONG>(width), static_cast<LONG>(height)};
    POINT source{0, 0};
    // The constant alpha of 255 leaves the pixels' own premultiplied alpha as the only
    // translucency.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The position argument is null because SetWindowPos has just placed the window.
    if (!UpdateLayeredWindow(window_, nullptr, nullptr, &size, memory_dc_, &source, 0, &blend, ULW_ALPHA))
        return std::unexpected(system::last_system_error("UpdateLayeredWindow"));
    // Showing comes after the update, so the window first appears with its picture already in
    // place.
    if (!visible_) {
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        visible_ = true;
    }
    return {};
}

// Several changes between two calls are reported as one.
bool take_display_change() { return std::exchange(display_changed, false); }

LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_DISPLAYCHANGE:
            // Breaking instead of returning still passes the message to DefWindowProcW.
            display_changed = true;
            break;
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            // The user's pointer goes back before the session ends; the end itself is never refused.
            (void)system::system_cursor_service().restore_system_cursor();
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace pexlor::overlay::win32
