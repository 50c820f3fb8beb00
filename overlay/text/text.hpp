#pragma once
// Lines of text in a font: measured and drawn for the status panel, laid out
// tightly for a text bind. A null font measures 0.55 px a character and
// draws nothing.
#include <cstdint>
#include <expected>
#include <string_view>

#include "core/raster/raster_types.hpp"
#include "overlay/text/font_face.hpp"

namespace pexlor::overlay {

// The advance width of the text at `size` (clamped to 1..512).
double measure_text(const FontFace* font, std::string_view text, double size);

// (x, y) is the top-left of a line box of height `box`; the line is centred in it.
void draw_text(const FontFace* font, core::Raster& target, std::string_view text, std::int32_t x, std::int32_t y,
               std::int32_t box, double size, core::RgbaColor colour);

struct PictureTooLarge {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The text's glyphs with a 1-pixel margin; px is already clamped to 1..512.
// The size is checked before any memory is taken.
std::expected<core::Raster, PictureTooLarge> layout_bind_text(const FontFace& font, std::string_view text, float px,
                                                              core::RgbaColor colour);

}  // namespace pexlor::overlay
