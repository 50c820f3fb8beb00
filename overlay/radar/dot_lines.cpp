/*
 * Draws lines as overlapping dots straight into the picture rows. Each dot's box is marked in the
 * tiles before its runs are written, so the later conversion finds those pixels.
 */
#include "overlay/radar/dot_lines.hpp"

#include <cstring>

namespace pexlor::overlay::radar {

void dot_line(const PictureRows& rows, DrawnTiles& tiles, const DotLine& line) {
    if (line.alpha == 0) return;
    const core::RgbaColor blended = with_alpha(line.colour, line.alpha);
    for_each_dot_run(
        line.x0, line.y0, line.x1, line.y1, line.radius2, rows.width(), rows.top, rows.last_row(),
        [&](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) { tiles.mark(left, top, right, bottom); },
        [&](std::int64_t y, std::int64_t from, std::int64_t to) {
            // An opaque blend leaves its own colour whatever lay below, and
            // the runs lie inside the rows: the bytes are set outright.
            if (line.alpha == 255) {
                // Lowest byte of the colour first, which is the order the picture stores its
                // channels in.
                const std::uint8_t opaque[4] = {static_cast<std::uint8_t>(blended), static_cast<std::uint8_t>(blended >> 8),
                                                static_cast<std::uint8_t>(blended >> 16), 255};
                for (std::uint8_t* p = rows.at(from, y); from <= to; ++from, p += 4) std::memcpy(p, opaque, 4);
                return;
            }
            // Neighbouring dots overlap and a pixel is blended once per dot, so a translucent line
            // comes out denser than its alpha; merging the runs would change its look.
            for (auto x = from; x <= to; ++x) rows.blend_pixel(x, y, blended);
        });
}

void draw_lines(const PictureRows& rows, DrawnTiles& tiles, const std::vector<DotLine>& lines) {
    for (const auto& line : lines) dot_line(rows, tiles, line);
}

}  // namespace pexlor::overlay::radar
