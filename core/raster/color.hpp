#pragma once
// Colour texts and the premultiplied BGRA that layered windows take.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/raster/raster_types.hpp"

namespace pexlor::core {

// "#rrggbbaa", "#rrggbb" or "#rgb" after trimming White_Space and any number
// of leading '#'. None for anything else; callers put their default in place.
std::optional<RgbaColor> parse_hex_color(std::string_view text);

// RGBA groups to B', G', R', a' with a' = round(A * opacity) in 0..=255 and
// each colour byte multiplied by a'. The input is a whole number of groups.
std::vector<std::uint8_t> to_premultiplied_bgra(std::span<const std::uint8_t> rgba, double opacity);

}  // namespace pexlor::core
