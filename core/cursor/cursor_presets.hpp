#pragma once
// The four built-in pointer pictures: "dot", "ring", "crosshair", "pointer".
// A key is matched after trimming white space and lower-casing ASCII letters.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "core/cursor/cursor_types.hpp"

namespace pexlor::core {

// One frame of side clamp(size, 16, 256), drawn 4x supersampled and reduced
// with coverage-weighted straight alpha. Fails on any other key.
std::expected<CursorSource, std::string> render_cursor_preset(std::string_view key, std::uint32_t size);

// "Dot", "Ring", "Crosshair", "Pointer", or "Cursor" for any other key.
std::string cursor_preset_label(std::string_view key);

// The default hotspot as fractions of the square: the pointer's tip for
// "pointer", the middle for every other key.
std::pair<double, double> cursor_preset_hotspot(std::string_view key);

}  // namespace pexlor::core
