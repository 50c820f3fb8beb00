#pragma once
// Where the lens region lies in a duplicated output's image, and the
// output's frame clock in the lens's units.
#include <cstdint>
#include <optional>

#include "overlay/engine/window_capture_ports.hpp"

namespace pexlor::overlay {

// An output's rectangle on the desktop: left <= x < right, top <= y < bottom.
struct OutputRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DesktopCopy {
    LensRegion source;               // in the output's image
    std::uint32_t dest_x = 0, dest_y = 0;  // where `source` lands in the region
};

// `region` is in the window's surface (the window's own size); the part of it
// off the output is not copied. None when no part of it is on the output.
std::optional<DesktopCopy> desktop_copy(const LensRegion& region, const WindowBounds& window, const OutputRect& output);

// Performance-counter ticks in 100 ns units, without overflowing for any
// uptime; 0 for a frequency that is not positive.
std::int64_t ticks_to_100ns(std::int64_t ticks, std::int64_t frequency);

}  // namespace pexlor::overlay
