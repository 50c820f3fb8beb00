#pragma once
// A composed crosshair picture as the premultiplied BGRA a layered window takes.
#include <cstdint>
#include <span>

#include "overlay/crosshair/crosshair_composition.hpp"

namespace pexlor::overlay {

// The bytes within `box` of `bgra` (the picture's width * height * 4): the
// picture's extent converted, everything else zero, so only the extent is
// read; the rest of `bgra` is left as it is. The whole box writes every byte.
void write_premultiplied(const CrosshairPicture& picture, const PixelBox& box, std::span<std::uint8_t> bgra);

// Writes every byte of `bgra` (the rows' width * their number * 4) from the
// kept rows: each row's run, zero around it, then the cleared box.
void write_rows(const WindowRows& rows, std::span<std::uint8_t> bgra);
// The same bytes within `box` alone, the rest of `bgra` left as it is.
void write_rows_within(const WindowRows& rows, const PixelBox& box, std::span<std::uint8_t> bgra);

}  // namespace pexlor::overlay
