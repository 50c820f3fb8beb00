#pragma once
// A composed crosshair picture as the premultiplied BGRA a layered window takes.
#include <cstdint>
#include <span>

#include "overlay/engine/crosshair_composition.hpp"

namespace pexlor::overlay {

// Writes every byte of `bgra` (width * height * 4): the picture's extent
// converted, everything else zero, so only the extent is read; a row that
// repeats the row above is copied from the row written before it.
void write_premultiplied(const CrosshairPicture& picture, std::span<std::uint8_t> bgra);

}  // namespace pexlor::overlay
