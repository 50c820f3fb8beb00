/*
 * Answers window queries from a list that the test edits directly. Each query looks its handle up
 * at the time of the call, so a change to a window or a close() takes effect at once. A handle
 * that is not in the list gets a fallback (false, zero, empty text or no value) instead of an
 * error.
 */
#pragma once
// A scripted desktop of top-level windows, topmost first.
#include <algorithm>
#include <string>
#include <vector>

#include "overlay/capture/capture_sources.hpp"

namespace pexlor::overlay::testing {

struct FakeWindowInfo {
    WindowHandle handle = 0;
    std::u16string title;
    std::u16string class_name = u"GameWindow";
    bool visible = true;
    bool minimised = false;
    bool tool = false;
    std::uint32_t pid = 4000;
    std::optional<bool> cloaked = false;  // none: the compositor cannot say
    std::optional<WindowBounds> compositor{WindowBounds{0, 0, 800, 600}};
    // Larger than the compositor bounds above, so a result of 810 by 610 tells that the plain
    // rectangle was used.
    std::optional<WindowBounds> rect{WindowBounds{0, 0, 810, 610}};
};

class FakeWindowFacts final : public WindowFacts {
public:
    std::vector<FakeWindowInfo> windows;  // Z-order, topmost first
    WindowHandle foreground = 0;
    std::uint32_t own_pid = 1234;
    int enumerations = 0;

    // The reference is good until the list next changes: another add may move the windows, and
    // close() shifts those behind the closed one.
    FakeWindowInfo& add(FakeWindowInfo info) { return windows.emplace_back(std::move(info)); }
    void close(WindowHandle handle) {
        // foreground is left alone, so closing the window in front leaves a handle there that
        // is_window denies, until the test sets another.
        std::erase_if(windows, [&](const FakeWindowInfo& w) { return w.handle == handle; });
    }

    std::vector<WindowHandle> top_level_windows() override {
        ++enumerations;
        std::vector<WindowHandle> handles;
        for (const auto& w : windows) handles.push_back(w.handle);
        return handles;
    }
    WindowHandle foreground_window() override { return foreground; }
    bool is_window(WindowHandle h) override { return find(h) != nullptr; }
    bool is_visible(WindowHandle h) override { return with(h, &FakeWindowInfo::visible, false); }
    bool is_minimised(WindowHandle h) override { return with(h, &FakeWindowInfo::minimised, false); }
    bool is_tool_window(WindowHandle h) override { return with(h, &FakeWindowInfo::tool, false); }
    std::uint32_t process_id(WindowHandle h) override { return with(h, &FakeWindowInfo::pid, 0u); }
    std::uint32_t current_process_id() override { return own_pid; }
    // An empty result has two sources: a window that is not in the list, and one whose cloaked was
    // set to none.
    std::optional<bool> is_cloaked(WindowHandle h) override { return with(h, &FakeWindowInfo::cloaked, std::optional<bool>{}); }
    std::u16string class_name(WindowHandle h) override { return with(h, &FakeWindowInfo::class_name, std::u16string{}); }
    std::u16string title(WindowHandle h) override { return with(h, &FakeWindowInfo::title, std::u16string{}); }
    std::optional<WindowBounds> compositor_bounds(WindowHandle h) override {
        return with(h, &FakeWindowInfo::compositor, std::optional<WindowBounds>{});
    }
    std::optional<WindowBounds> window_rect(WindowHandle h) override {
        return with(h, &FakeWindowInfo::rect, std::optional<WindowBounds>{});
    }

private:
    const FakeWindowInfo* find(WindowHandle h) const {
        const auto it = std::ranges::find(windows, h, &FakeWindowInfo::handle);
        return it == windows.end() ? nullptr : &*it;
    }
    // One lookup serves every property through a pointer to member. T is deduced from both the
    // field and the fallback, so their types must agree exactly, which is why callers spell out 0u
    // and std::u16string{}.
    template <typename T>
    T with(WindowHandle h, T FakeWindowInfo::*field, T fallback) const {
        const auto* w = find(h);
        return w ? w->*field : fallback;
    }
};

}  // namespace pexlor::overlay::testing
