#pragma once
// How large Windows draws the arrow pointer here, and the picture sizes that
// stay sharp at that size.
#include <cstdint>
#include <optional>

#include "system/cursor/cursor_system.hpp"

namespace pexlor::system {

struct CursorMetrics {
    std::uint32_t baseSize = 32;  // the user's pointer size at 96 DPI, 1 .. 256
    std::uint32_t dpi = 96;
    std::uint32_t windowsSize = 32;          // 16 .. 256
    std::uint32_t renderSize = 128;          // still pointers, 128 .. 256
    std::uint32_t animatedRenderSize = 64;   // animated pointers, 64 .. 128

    friend bool operator==(const CursorMetrics&, const CursorMetrics&) = default;
};

// `base_size`: CursorBaseSize when it was read as a REG_DWORD, else none (32).
CursorMetrics cursor_metrics_from(std::optional<std::uint32_t> base_size, std::uint32_t dpi,
                                  std::int32_t system_cursor_width);

// Never fails: a query that fails takes its default.
CursorMetrics read_cursor_metrics(CursorSystem& system);

}  // namespace pexlor::system
