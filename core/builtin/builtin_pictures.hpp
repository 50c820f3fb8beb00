#pragma once
// The fourteen picture built-ins of the crosshair library: 64 x 64 RGBA PNG
// files under core/builtin/pictures/, drawn by tools/builtin_crosshairs and
// embedded into the library when it is built.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pexlor::core {

struct BuiltinPicture {
    std::string_view name;  // profile name
    std::string_view file;  // core/builtin/pictures/<file>.png
};

// In library order.
inline constexpr std::array<BuiltinPicture, 14> builtin_pictures{{
    {"Square Dot", "square_dot"},
    {"Dot Brackets", "dot_brackets"},
    {"Dot Cross", "dot_cross"},
    {"Arrows", "arrows"},
    {"Wide Cross", "wide_cross"},
    {"Hybrid", "hybrid"},
    {"Flyeye", "flyeye"},
    {"<3", "heart"},
    {"Small Cross", "small_cross"},
    {"Small Chevron", "small_chevron"},
    {"Small Circle", "small_circle"},
    {"Small Square", "small_square"},
    {"Small X", "small_x"},
    {"Small <3", "small_heart"},
}};

// The embedded PNG bytes of core/builtin/pictures/<file>.png; empty when the
// build found no such file.
std::span<const std::uint8_t> builtin_picture_png(std::string_view file);

}  // namespace pexlor::core
