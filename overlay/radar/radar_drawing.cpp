/*
 * Draws one finished panel picture: a clear square is made, the chosen style is painted on it,
 * then the arrow and last the centre dot, each blended over what lies below. Painting steps also
 * mark the tiles they may touch; draw_audio_picture keeps that tile set to itself and returns just
 * the pixels. The capsule, arrow and dot take a PictureRows, so the same code serves a whole
 * picture or a band, with coordinates counted from the whole picture's top.
 */
#include "overlay/radar/radar_drawing.hpp"

#include "overlay/paint/paint.hpp"
#include "overlay/radar/bars_style.hpp"
#include "overlay/radar/dot_lines.hpp"
#include "overlay/radar/guide_rings.hpp"
#include "overlay/radar/prepared_bar.hpp"
#include "overlay/radar/spectrum_style.hpp"

namespace pexlor::overlay {

void draw_soft_ring(core::Raster& picture, double c, double r, core::RgbaColor base) {
    radar::SoftRing(c, r, base).draw(radar::PictureRows{picture});
}

void draw_hard_ring(core::Raster& picture, double c, double r, core::RgbaColor base) {
    radar::hard_ring_rows(radar::PictureRows{picture}, c, r, base);
}

void draw_sector_bar(core::Raster& picture, const SectorBar& bar) {
    // PreparedBar needs tiles to mark, but this piece hands none back: draw_radar_style marks the
    // bar's box before it calls here.
    DrawnTiles unused(picture.width, picture.height);
    radar::PreparedBar(bar).draw(radar::PictureRows{picture}, unused);
}

namespace radar {

using core::saturate_cast;

void capsule(const PictureRows& rows, DrawnTiles& tiles, const Capsule& stroke) {
    const auto& [x0, y0, x1, y1, thickness, colour] = stroke;
    // Half the stroke, at least half a pixel, plus one pixel of margin: the arrow's thickness of 3
    // gives 2.5, so an arrow from x 104 to 140 is marked over columns 101 to 143.
    const double m = std::max(thickness * 0.5, 0.5) + 1.0;
    rows.mark(tiles, saturate_cast<std::int32_t>(std::floor(std::min(x0, x1) - m)), saturate_cast<std::int32_t>(std::floor(std::min(y0, y1) - m)),
              saturate_cast<std::int32_t>(std::ceil(std::max(x0, x1) + m)), saturate_cast<std::int32_t>(std::ceil(std::max(y0, y1) + m)));
    // the blends paint_capsule_rows makes, most of them onto clear pixels
    OneColourBlender blender(colour);
    visit_capsule(rows.top, rows.last_row(), rows.width(), x0, y0, x1, y1, thickness, static_cast<std::uint8_t>(colour >> 24),
                  [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) { blender.blend(rows, x, y, alpha); });
}

void draw_direction_arrow(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p) {
    if (const auto arrow = direction_arrow(audio, p)) capsule(rows, tiles, *arrow);
}

void draw_centre_dot(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p) {
    if (!audio.centerDot) return;
    // One range serves both axes, as the centre has equal coordinates: 104.5 gives 102 to 107, 104
    // gives 101 to 107.
    const auto lo = saturate_cast<std::int64_t>(std::ceil(p.c - 3.0)), hi = saturate_cast<std::int64_t>(std::floor(p.c + 3.0));
    rows.mark(tiles, lo, lo, hi, hi);
    for (auto y = std::max(lo, rows.top); y <= std::min(hi, rows.last_row()); ++y)
        for (auto x = lo; x <= hi; ++x) {
            const double dx = static_cast<double>(x) - p.c, dy = static_cast<double>(y) - p.c;
            // The radius is inclusive: around a whole-number centre, offset (3, 0) gives 9 and is
            // drawn, (3, 1) gives 10 and is not. The loop has clipped the rows; columns are
            // clipped here.
            if (dx * dx + dy * dy <= 9.0 && x >= 0 && x < rows.width()) rows.blend_pixel(x, y, audio.colour);
        }
}

namespace {

// The radar style whole, through the given pieces.
void draw_radar_style(core::Raster& picture, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p,
                      const RadarPieces& pieces) {
    const RadarScene scene = radar_scene(audio, p);
    std::vector<BarBox> boxes;
    std::vector<RowRange> bar_rows;
    for (const auto& bar : scene.bars) {
        // Kept in step with scene.bars, since the bar callback below uses one index for both.
        boxes.push_back(sector_bar_box(bar));
        bar_rows.push_back({boxes.back().y_lo, boxes.back().y_hi});
    }
    draw_radar_scene(
        PictureRows{picture}, tiles, scene, bar_rows, [&](std::size_t i) { pieces.soft_ring(picture, p.c, scene.ring_radii[i], p.base); },
        [&](std::size_t i) {
            const BarBox& box = boxes[i];
            mark_annulus(PictureRows{picture}, tiles, p.c, 0.5, box.r_in, box.r_out, box.x_lo, box.x_hi, box.y_lo, box.y_hi);
            pieces.sector_bar(picture, scene.bars[i]);
        });
}

}  // namespace

}  // namespace radar

core::Raster draw_audio_picture(const AudioOverlay& audio, const RadarPieces& pieces) {
    using namespace radar;
    const std::uint32_t W = picture_side(audio);
    core::Raster picture{std::vector<std::uint8_t>(std::size_t{W} * W * 4, 0), W, W};
    DrawnTiles tiles(W, W);
    const PictureRows all{picture};
    const Panel panel = panel_of(audio, W);
    switch (style_of(audio.style)) {
        case RadarStyle::radar:
            draw_radar_style(picture, tiles, audio, panel, pieces);
            break;
        case RadarStyle::bars:
            draw_lines(all, tiles, bars_style_lines(audio, panel));
            break;
        case RadarStyle::spectrum:
            // Rings go first so that the rays blend over them.
            draw_spectrum_rings(all, tiles, panel, [&](double r) { pieces.hard_ring(picture, panel.c, r, panel.base); });
            draw_lines(all, tiles, spectrum_rays(audio, panel));
            break;
    }
    draw_direction_arrow(all, tiles, audio, panel);
    draw_centre_dot(all, tiles, audio, panel);
    return picture;
}

}  // namespace pexlor::overlay
