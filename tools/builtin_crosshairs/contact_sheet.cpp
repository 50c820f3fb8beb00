/*
 * Places entries on a grid whose cell and sheet sizes all follow from the constants below. Each
 * entry is painted in layers: the tile colour, the picture blended over it so that translucent
 * pixels show as such, then the name. Pictures are read as 64 x 64.
 */
#include "tools/builtin_crosshairs/contact_sheet.hpp"

#include <array>
#include <cctype>
#include <cstdint>

#include "core/raster/raster.hpp"

namespace pexlor::tools {

namespace {

// 3 x 5 capitals, digits and the few signs of the names; a row per octal
// digit, the high bit on the left.
struct Glyph {
    char letter;
    // In 'A' the rows 2, 5, 7 are binary 010, 101, 111: the tip, the two sides and the bar.
    std::array<std::uint8_t, 5> rows;
};

constexpr Glyph font[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}},
    {'<', {1, 2, 4, 2, 1}}, {'-', {0, 0, 7, 0, 0}}, {'+', {0, 2, 7, 2, 0}},
};

constexpr int scale = 2;
constexpr int tile = 64 * scale;
constexpr int border = 8;
// The glyphs take 10 pixels and start 5 below the tile, which leaves 3 under them.
constexpr int label = 5 * scale + 8;
constexpr int columns = 6;

// Centres the text under its tile, not counting the gap after the last letter: three letters are 3
// * 8 - 2 = 22 wide and start (128 - 24 + 2) / 2 = 53 pixels in. Up to 16 characters fit the
// tile's width. A character that the font lacks leaves a gap.
void draw_label(core::Raster& sheet, int left, int top, std::string_view text) {
    constexpr int advance = 4 * scale;
    left += (tile - static_cast<int>(text.size()) * advance + scale) / 2;
    for (const char raw : text) {
        // toupper is undefined for negative values, hence the cast through unsigned char.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        for (const Glyph& glyph : font) {
            if (glyph.letter != letter) continue;
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (glyph.rows[row] & (4 >> column))
                        core::fill_rect(sheet, left + column * scale, top + row * scale, scale, scale, 0xFFDCDCDCu);
        }
        left += advance;
    }
}

}  // namespace

core::Raster contact_sheet(const std::vector<SheetEntry>& entries) {
    // Rounds up, so a partly filled last row gets its space: 24 entries give 29 / 6 = 4 rows, 25
    // give 5.
    const int rows = static_cast<int>((entries.size() + columns - 1) / columns);
    core::Raster sheet =
        *core::create_raster(columns * (tile + border) + border, rows * (tile + label + border) + border);
    core::fill_rect(sheet, 0, 0, sheet.width, sheet.height, 0xFF101010u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int left = border + static_cast<int>(i % columns) * (tile + border);
        const int top = border + static_cast<int>(i / columns) * (tile + label + border);
        core::fill_rect(sheet, left, top, tile, tile, 0xFF503C28u);
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                core::blend_pixel(sheet, left + x, top + y, core::get_pixel(entries[i].raster, x / scale, y / scale));
        draw_label(sheet, left, top + tile + 5, entries[i].name);
    }
    return sheet;
}

}  // namespace pexlor::tools
