/*
 * Works out how large Windows draws the pointer from the user's base size, the DPI and the system
 * cursor width, and derives the picture sizes from that. The reader collects the three inputs
 * through the port and leaves all defaults and limits to the calculation.
 */
#include "system/cursor/cursor_metrics.hpp"

#include <algorithm>

namespace pexlor::system {

CursorMetrics cursor_metrics_from(std::optional<std::uint32_t> base_size, std::uint32_t dpi,
                                  std::int32_t system_cursor_width) {
    CursorMetrics metrics;
    std::uint32_t base = base_size.value_or(32);
    if (base == 0) base = 32;
    metrics.baseSize = std::min<std::uint32_t>(base, 256);
    metrics.dpi = dpi == 0 ? 96 : dpi;
    // Adding 48, half of 96, rounds to the nearest pixel; 64 bits keep a huge DPI from wrapping.
    // Base 32 at 144 DPI gives 48, and unless the system width is larger, renderSize is then 192
    // and animatedRenderSize 96.
    const std::uint64_t scaled = (std::uint64_t{metrics.baseSize} * metrics.dpi + 48) / 96;
    // A negative width counts as 0; cast straight to unsigned it would win the max.
    const std::uint64_t drawn = std::max<std::uint64_t>(scaled, std::uint64_t(std::max(system_cursor_width, 0)));
    metrics.windowsSize = std::uint32_t(std::clamp<std::uint64_t>(drawn, 16, 256));
    metrics.renderSize = std::clamp<std::uint32_t>(4 * metrics.windowsSize, 128, 256);
    metrics.animatedRenderSize = std::clamp<std::uint32_t>(2 * metrics.windowsSize, 64, 128);
    return metrics;
}

CursorMetrics read_cursor_metrics(CursorSystem& system) {
    std::optional<std::uint32_t> base_size;
    if (auto key = system.open_cursor_key()) {
        const ValueQuery read = (*key)->query_value(u"CursorBaseSize", 4);
        if (read.status == kStatusSuccess && read.type == kRegDword && read.size >= 4 && read.data.size() >= 4)
            base_size = std::uint32_t(read.data[0]) | std::uint32_t(read.data[1]) << 8 |
                        std::uint32_t(read.data[2]) << 16 | std::uint32_t(read.data[3]) << 24;
    }
    return cursor_metrics_from(base_size, system.system_dpi(), system.system_cursor_width());
}

}  // namespace pexlor::system
