#pragma once
// A borderless, always-on-top, click-through tool window that never takes
// the focus, drawn from a 32-bit top-down DIB section with per-pixel alpha.
#include <windows.h>

#include <expected>
#include <memory>
#include <string>

#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay::win32 {

class LayeredWindow final : public LayeredWindowPort {
public:
    // Hidden, 1 x 1 at the screen origin, without a DIB section.
    static std::expected<std::unique_ptr<LayeredWindow>, std::string> create(const wchar_t* class_name);
    ~LayeredWindow() override;
    LayeredWindow(const LayeredWindow&) = delete;
    LayeredWindow& operator=(const LayeredWindow&) = delete;

    std::expected<void, std::string> present(std::int32_t x, std::int32_t y, std::uint32_t width,
                                             std::uint32_t height, std::span<const std::uint8_t> bgra) override;
    // Draws straight into the DIB section: no copy of the picture in between.
    std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height, const DrawPixels& draw) override;
    // The DIB section keeps its bytes from one update to the next until its size changes.
    std::expected<void, std::string> present_redrawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                     std::uint32_t height, const RedrawPixels& draw) override;
    void hide() override;
    WindowHandle handle() const override { return reinterpret_cast<WindowHandle>(window_); }

private:
    LayeredWindow(HWND window, HDC memory_dc) : memory_dc_(memory_dc), window_(window) {}

    // GDI refuses to delete a bitmap selected into a context: the context's
    // own first bitmap is put back before ours is deleted.
    void release_bitmap();

    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_bitmap_ = nullptr;
    HDC memory_dc_ = nullptr;
    void* bits_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    HWND window_ = nullptr;
    bool visible_ = false;
};

LRESULT CALLBACK overlay_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Whether one of this thread's windows got WM_DISPLAYCHANGE since the last call.
// The message is sent, so it reaches the window procedure, never the message queue.
bool take_display_change();

}  // namespace pexlor::overlay::win32
