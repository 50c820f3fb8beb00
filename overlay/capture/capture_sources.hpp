#pragma once
// Which top-level windows may be captured, listed for the user by title.
// Nothing is cached: every call asks the system afresh through WindowFacts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

struct WindowBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// The raw window queries, one system call each; the Win32 backend is
// overlay/capture/win32/window_facts.cpp.
class WindowFacts {
public:
    virtual ~WindowFacts() = default;
    // EnumWindows: top-level windows in Z-order, topmost first; what was
    // gathered before a failure.
    virtual std::vector<WindowHandle> top_level_windows() = 0;
    virtual WindowHandle foreground_window() = 0;
    virtual bool is_window(WindowHandle window) = 0;
    virtual bool is_visible(WindowHandle window) = 0;
    virtual bool is_minimised(WindowHandle window) = 0;
    virtual bool is_tool_window(WindowHandle window) = 0;
    // 0 when the system does not say.
    virtual std::uint32_t process_id(WindowHandle window) = 0;
    virtual std::uint32_t current_process_id() = 0;
    // None when the compositor cannot be asked.
    virtual std::optional<bool> is_cloaked(WindowHandle window) = 0;
    // Empty when the call fails.
    virtual std::u16string class_name(WindowHandle window) = 0;
    virtual std::u16string title(WindowHandle window) = 0;
    // The visible frame as the compositor reports it.
    virtual std::optional<WindowBounds> compositor_bounds(WindowHandle window) = 0;
    virtual std::optional<WindowBounds> window_rect(WindowHandle window) = 0;
};

struct CaptureSource {
    std::string title;
    WindowHandle hwnd = 0;

    friend bool operator==(const CaptureSource&, const CaptureSource&) = default;
};

bool is_shell_window_class(std::string_view name);
bool is_window_alive(WindowFacts& facts, WindowHandle window);

std::optional<std::string> window_title(WindowFacts& facts, WindowHandle window);
std::optional<WindowBounds> window_bounds(WindowFacts& facts, WindowHandle window);
bool is_capture_candidate(WindowFacts& facts, WindowHandle window);

std::vector<CaptureSource> list_capture_sources(WindowFacts& facts);
std::optional<CaptureSource> find_capture_source(WindowFacts& facts, std::string_view title);
std::optional<CaptureSource> foreground_capture_source(WindowFacts& facts);
std::optional<std::uint32_t> foreground_candidate_pid(WindowFacts& facts);

}  // namespace pexlor::overlay
