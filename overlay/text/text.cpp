/*
 * Turns UTF-8 text into pixels, one line at a time. The text is split into characters, shaped into
 * glyphs with their metrics, and blended into a picture sized from those metrics. Status text then
 * has that picture centred vertically in a box and blended onto the target, while bind text
 * returns it as the result. Measuring adds up the same advances without drawing, so it must treat
 * sizes and advances as drawing does.
 */
#include "overlay/text/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/common/utf8.hpp"
#include "core/raster/raster.hpp"
#include "overlay/picture/window_picture.hpp"

namespace pexlor::overlay {
namespace {

// Malformed bytes count as U+FFFD, one byte each, so a bad text still shows.
template <typename Visit>
void for_each_character(std::string_view text, Visit&& visit) {
    // decode_utf8_at has to move pos past what it decodes, as the success branch does not advance
    // it here.
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (auto scalar = core::decode_utf8_at(text, pos))
            visit(*scalar);
        else {
            ++pos;
            visit(U'\uFFFD');
        }
    }
}

struct PlacedGlyph {
    std::uint32_t glyph = 0;
    GlyphMetrics metrics;
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    float advance_sum = 0;
    std::int32_t lowest_top = 0;  // smallest -(ymin + height), at most 0
    std::int32_t deepest = 0;     // largest -ymin, at least 0
};

// Sizes are gathered before anything is drawn, so the picture can be made to fit. A glyph with
// ymin -3 and height 12 has its top at -9 and its depth at 3. An unmapped character becomes glyph
// 0 and still takes part.
Line shape_line(const FontFace& font, std::string_view text, float px) {
    Line line;
    for_each_character(text, [&](char32_t character) {
        PlacedGlyph placed{font.glyph_index(character), {}};
        placed.metrics = font.glyph_metrics(placed.glyph, px);
        // A negative advance would move the pen backwards and make the line narrower than its
        // glyphs.
        placed.metrics.advance = std::max(placed.metrics.advance, 0.0f);
        line.advance_sum += placed.metrics.advance;
        line.lowest_top = std::min(line.lowest_top, -(placed.metrics.ymin + static_cast<std::int32_t>(placed.metrics.height)));
        line.deepest = std::max(line.deepest, -placed.metrics.ymin);
        line.glyphs.push_back(placed);
    });
    return line;
}

// Width of a line picture: ceil of the advances, at least 1, plus the margins.
std::uint64_t line_width(float advance_sum) {
    // An advance sum of 41.3 gives 42 + 2 = 44, and an empty line gives 3. The bound keeps the
    // cast in range, and the 64-bit result leaves room for the margins.
    const double ceiled = std::ceil(static_cast<double>(advance_sum));
    const double bounded = std::min(std::max(ceiled, 1.0), static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    return static_cast<std::uint64_t>(bounded) + 2;
}

// Blends every glyph's coverage with its bitmap's top edge at `baseline - (ymin + height)`.
void blend_glyphs(const FontFace& font, const Line& line, float px, float baseline, core::Raster& picture,
                  core::RgbaColor colour) {
    const std::uint32_t colour_alpha = colour >> 24;
    const core::RgbaColor rgb = colour & 0x00FFFFFFu;
    // The pen starts one pixel in, which uses the left one of the two margin pixels line_width
    // adds.
    float pen = 1.0f;
    for (const auto& placed : line.glyphs) {
        const auto& m = placed.metrics;
        if (m.width != 0 && m.height != 0) {
            const auto coverage = font.rasterize(placed.glyph, px, m);
            // Only the drawing position is rounded; the pen keeps its fraction, so rounding errors
            // do not add up along the line.
            const auto left = static_cast<std::int32_t>(std::lround(static_cast<float>(m.xmin) + pen));
            const auto top = static_cast<std::int32_t>(
                std::lround(baseline - static_cast<float>(m.ymin + static_cast<std::int32_t>(m.height))));
            for (std::uint32_t j = 0; j < m.height; ++j)
                for (std::uint32_t i = 0; i < m.width; ++i) {
                    const std::uint32_t cv = coverage[static_cast<std::size_t>(j) * m.width + i];
                    if (cv == 0) continue;
                    // The colour's alpha caps the coverage instead of scaling it: with alpha 128,
                    // coverage 200 becomes 128 and coverage 60 stays 60.
                    core::blend_pixel(picture, left + static_cast<std::int32_t>(i), top + static_cast<std::int32_t>(j),
                                      rgb | (std::min(cv, colour_alpha) << 24));
                }
        }
        pen += m.advance;
    }
}

}  // namespace

// Without a font each character counts as 0.55 of the size, so 4 characters at size 20 measure 44
// and a layout still has a width to work with. The size limits match those of draw_text; the
// margins of a line picture are not included.
double measure_text(const FontFace* font, std::string_view text, double size) {
    const double px = std::clamp(size, 1.0, 512.0);
    if (font == nullptr) {
        std::size_t count = 0;
        for_each_character(text, [&](char32_t) { ++count; });
        return px * static_cast<double>(count) * 0.55;
    }
    double sum = 0;
    for_each_character(text, [&](char32_t character) {
        sum += std::max(font->glyph_metrics(font->glyph_index(character), static_cast<float>(px)).advance, 0.0f);
    });
    return sum;
}

void draw_text(const FontFace* font, core::Raster& target, std::string_view text, std::int32_t x, std::int32_t y,
               std::int32_t box, double size, core::RgbaColor colour) {
    if (text.empty() || font == nullptr) return;
    const auto px = static_cast<float>(std::clamp(size, 1.0, 512.0));
    const auto metrics = font->line_metrics();
    // Font units become pixels here: at size 20, an ascent of 1900 in an em of 2048 gives 18.55,
    // rounded up to 19.
    const float ascent =
        metrics ? std::max(1.0f, std::ceil(px / font->units_per_em() * metrics->ascent)) : 0.9f * px;
    const Line line = shape_line(*font, text, px);
    const std::uint64_t width = line_width(line.advance_sum);
    // One margin row lies above the ascent and one below the deepest glyph: ascent 19 and depth 4
    // give 25 rows, with the baseline at 20.
    const double height = std::max(1.0, std::ceil(static_cast<double>(ascent) + 1.0 + line.deepest + 1.0));
    // The panel's texts are short; a line wider than any window is not drawn.
    if (!picture_size_allowed(width, static_cast<std::uint64_t>(height))) return;
    auto line_picture = core::create_raster(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!line_picture) return;
    blend_glyphs(*font, line, px, ascent + 1.0f, *line_picture, colour);

    // A box of 40 and a picture of 25 rows give 7.5, rounded to 8. A picture taller than the box
    // gets a negative offset and overhangs it at both ends.
    const auto offset = static_cast<std::int32_t>(
        std::lround((static_cast<double>(box) - static_cast<double>(line_picture->height)) * 0.5));
    for (std::uint32_t j = 0; j < line_picture->height; ++j)
        for (std::uint32_t i = 0; i < line_picture->width; ++i) {
            const auto word = core::get_pixel(*line_picture, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
            if ((word >> 24) == 0) continue;
            core::blend_pixel(target, x + static_cast<std::int32_t>(i), y + offset + static_cast<std::int32_t>(j), word);
        }
}

std::expected<core::Raster, PictureTooLarge> layout_bind_text(const FontFace& font, std::string_view text, float px,
                                                              core::RgbaColor colour) {
    const Line line = shape_line(font, text, px);
    const std::uint64_t width = line_width(line.advance_sum);
    // The text size is the minimum height, so a line of low letters is not cut short: size 24.7
    // with tops at -18 and depth 5 gives max(24, 23) + 2 = 26. The difference cannot be negative,
    // because deepest is at least 0 and lowest_top at most 0.
    const std::uint64_t height =
        static_cast<std::uint64_t>(std::max<std::int64_t>(static_cast<std::int64_t>(std::trunc(px)),
                                                          std::int64_t{line.deepest} - line.lowest_top)) +
        2;
    // The pop-up window adds 4 pixels on every side.
    if (!picture_size_allowed(width + 8, height + 8)) return std::unexpected(PictureTooLarge{width + 8, height + 8});
    auto picture = core::create_raster(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!picture) return std::unexpected(PictureTooLarge{width + 8, height + 8});
    // This baseline puts the highest glyph just below the top margin: with lowest_top -18 it is
    // 19, and that glyph starts at row 1.
    blend_glyphs(font, line, px, static_cast<float>(1 - line.lowest_top), *picture, colour);
    // The raster sits inside another object, so without the move it would be copied into the
    // result.
    return std::move(*picture);
}

}  // namespace pexlor::overlay
