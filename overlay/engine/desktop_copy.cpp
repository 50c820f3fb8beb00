/*
 * Clips a box given in a window's own coordinates to the part lying on one output, and converts
 * clock ticks to 100 ns units.
 */
#include "overlay/engine/desktop_copy.hpp"

#include <algorithm>

namespace pexlor::overlay {

// The region moves from window to output coordinates, and both its corners are then clamped to the
// output. Example: output left 1920, right 3840, window x 1900, region x 0 to 100. x0 is -20 and
// x1 is 80, so columns 0 to 80 are copied and dest_x is 20.
std::optional<DesktopCopy> desktop_copy(const LensRegion& region, const WindowBounds& window, const OutputRect& output) {
    // 64-bit: a window far off the desktop must not wrap into view.
    const std::int64_t width = std::int64_t{output.right} - output.left;
    const std::int64_t height = std::int64_t{output.bottom} - output.top;
    const std::int64_t x0 = std::int64_t{window.x} - output.left + region.x0;
    const std::int64_t y0 = std::int64_t{window.y} - output.top + region.y0;
    const std::int64_t x1 = x0 + (std::int64_t{region.x1} - region.x0);
    const std::int64_t y1 = y0 + (std::int64_t{region.y1} - region.y0);
    // std::clamp needs its low bound no higher than its high one, so an inverted output counts as
    // size 0 and ends as nullopt.
    const std::int64_t cx0 = std::clamp<std::int64_t>(x0, 0, std::max<std::int64_t>(width, 0));
    const std::int64_t cy0 = std::clamp<std::int64_t>(y0, 0, std::max<std::int64_t>(height, 0));
    const std::int64_t cx1 = std::clamp<std::int64_t>(x1, 0, std::max<std::int64_t>(width, 0));
    const std::int64_t cy1 = std::clamp<std::int64_t>(y1, 0, std::max<std::int64_t>(height, 0));
    // A region wholly off one side has both edges clamped to the same value.
    if (cx0 >= cx1 || cy0 >= cy1) return std::nullopt;
    return DesktopCopy{{static_cast<std::uint32_t>(cx0), static_cast<std::uint32_t>(cy0),
                        static_cast<std::uint32_t>(cx1), static_cast<std::uint32_t>(cy1)},
                       static_cast<std::uint32_t>(cx0 - x0),
                       static_cast<std::uint32_t>(cy0 - y0)};
}

std::int64_t ticks_to_100ns(std::int64_t ticks, std::int64_t frequency) {
    if (frequency <= 0) return 0;
    constexpr std::int64_t kUnitsPerSecond = 10'000'000;
    // Whole seconds and the remainder are scaled apart, because ticks * 10'000'000 could overflow.
    // Example: 25 ticks at frequency 10 give 2 * 10'000'000 + 5 * 10'000'000 / 10 = 25'000'000.
    return ticks / frequency * kUnitsPerSecond + ticks % frequency * kUnitsPerSecond / frequency;
}

}  // namespace pexlor::overlay
