/*
 * Decides which top-level windows can be offered for capture and finds them by title or as the
 * foreground window. The facts about windows come through WindowFacts, and nothing is kept between
 * calls, so each answer reflects the windows at that moment. is_capture_candidate is the shared
 * filter; the list adds a title requirement, sorting and the removal of repeats, and the title
 * lookup searches that list.
 */
#include "overlay/capture/capture_sources.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/common/lower_case.hpp"
#include "core/common/utf16.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::overlay {

namespace {

// A process id of 0 counts as unknown, so such a window is not taken for our own.
bool is_own_window(WindowFacts& facts, WindowHandle window) {
    const auto pid = facts.process_id(window);
    return pid != 0 && pid == facts.current_process_id();
}

bool has_shell_class(WindowFacts& facts, WindowHandle window) {
    return is_shell_window_class(core::utf16_to_utf8_lossy(facts.class_name(window)));
}

}  // namespace

bool is_shell_window_class(std::string_view name) {
    constexpr std::array<std::string_view, 5> shell_classes{"Progman", "WorkerW", "Shell_TrayWnd",
                                                             "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow"};
    return std::ranges::find(shell_classes, name) != shell_classes.end();
}

bool is_window_alive(WindowFacts& facts, WindowHandle window) { return window != 0 && facts.is_window(window); }

// A title of nothing but white space counts as none, which keeps the window out of the list.
std::optional<std::string> window_title(WindowFacts& facts, WindowHandle window) {
    const auto text = core::utf16_to_utf8_lossy(facts.title(window));
    const auto trimmed = core::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string{trimmed};
}

// The plain window rectangle is only asked for when the compositor gives no bounds.
std::optional<WindowBounds> window_bounds(WindowFacts& facts, WindowHandle window) {
    if (auto bounds = facts.compositor_bounds(window)) return bounds;
    return facts.window_rect(window);
}

bool is_capture_candidate(WindowFacts& facts, WindowHandle window) {
    if (!facts.is_visible(window) || facts.is_minimised(window) || facts.is_tool_window(window)) return false;
    if (is_own_window(facts, window)) return false;
    // When the cloaked state can't be read, the window is treated as not cloaked and stays
    // eligible.
    if (facts.is_cloaked(window).value_or(false)) return false;
    if (has_shell_class(facts, window)) return false;
    const auto bounds = window_bounds(facts, window);
    return bounds && bounds->width > 0 && bounds->height > 0;
}

std::vector<CaptureSource> list_capture_sources(WindowFacts& facts) {
    std::vector<CaptureSource> sources;
    for (WindowHandle window : facts.top_level_windows()) {
        if (window == 0 || !is_capture_candidate(facts, window)) continue;
        if (auto title = window_title(facts, window)) sources.push_back({std::move(*title), window});
    }
    std::vector<std::string> keys;
    keys.reserve(sources.size());
    for (const auto& source : sources) keys.push_back(core::to_lower_full(source.title));
    // An index list is sorted instead of the sources, so keys[i] keeps belonging to sources[i].
    std::vector<std::size_t> order(sources.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so titles that differ only in case, or not at all, stay in the order the windows
    // were enumerated.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // Any exact repeat goes, not only a neighbour: "Game", "game", "Game"
    // sort in that order and would otherwise keep both "Game" windows.
    std::vector<CaptureSource> listed;
    std::unordered_set<std::string> seen;
    // Case matters here, so "Game" and "game" are both listed, while of two "Game" windows the
    // first enumerated one stays. Each index occurs once, so no source is read after its move.
    for (std::size_t i : order)
        if (seen.insert(sources[i].title).second) listed.push_back(std::move(sources[i]));
    return listed;
}

// The title must equal the trimmed, listed one, case included.
std::optional<CaptureSource> find_capture_source(WindowFacts& facts, std::string_view title) {
    if (title.empty()) return std::nullopt;
    for (auto& source : list_capture_sources(facts))
        if (source.title == title) return std::move(source);
    return std::nullopt;
}

// Unlike the list, this accepts a window without a title and returns it with an empty one.
std::optional<CaptureSource> foreground_capture_source(WindowFacts& facts) {
    const WindowHandle window = facts.foreground_window();
    if (window == 0 || !is_capture_candidate(facts, window)) return std::nullopt;
    return CaptureSource{window_title(facts, window).value_or(std::string{}), window};
}

// Looser than is_capture_candidate: a cloaked, tool or zero-sized foreground window still gives
// its process id.
std::optional<std::uint32_t> foreground_candidate_pid(WindowFacts& facts) {
    const WindowHandle window = facts.foreground_window();
    if (window == 0 || is_own_window(facts, window) || has_shell_class(facts, window)) return std::nullopt;
    const auto pid = facts.process_id(window);
    if (pid == 0) return std::nullopt;
    return pid;
}

}  // namespace pexlor::overlay
