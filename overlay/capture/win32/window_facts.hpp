/*
 * Declares the Win32 answers to the WindowFacts questions, a class without state of its own, so
 * one object can serve for any number of windows.
 */
#pragma once
#include "overlay/capture/capture_sources.hpp"

namespace pexlor::overlay::win32 {

class Win32WindowFacts final : public WindowFacts {
public:
    std::vector<WindowHandle> top_level_windows() override;
    WindowHandle foreground_window() override;
    bool is_window(WindowHandle window) override;
    bool is_visible(WindowHandle window) override;
    bool is_minimised(WindowHandle window) override;
    bool is_tool_window(WindowHandle window) override;
    std::uint32_t process_id(WindowHandle window) override;
    std::uint32_t current_process_id() override;
    // None when the compositor gave no answer, which callers can tell apart from a window that is
    // not cloaked.
    std::optional<bool> is_cloaked(WindowHandle window) override;
    std::u16string class_name(WindowHandle window) override;
    std::u16string title(WindowHandle window) override;
    std::optional<WindowBounds> compositor_bounds(WindowHandle window) override;
    std::optional<WindowBounds> window_rect(WindowHandle window) override;
};

}  // namespace pexlor::overlay::win32
