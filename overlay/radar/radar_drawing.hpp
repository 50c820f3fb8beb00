#pragma once
// Drawing the radar panel's straight-alpha picture as the rule reads,
// whole or a band of rows at a time.
#include <cstdint>
#include <vector>

#include "core/raster/raster_types.hpp"
#include "overlay/radar/annulus.hpp"
#include "overlay/radar/picture_rows.hpp"
#include "overlay/radar/sector_style.hpp"

namespace pexlor::overlay {

// The costly pieces, swappable so that a plain reference can be checked
// against the fast ones pixel for pixel.
struct RadarPieces {
    // Soft guide ring of radius r around (c, c), alpha 44 at full coverage.
    void (*soft_ring)(core::Raster&, double c, double r, core::RgbaColor base);
    // Hard guide ring over integer coordinates, alpha 48.
    void (*hard_ring)(core::Raster&, double c, double r, core::RgbaColor base);
    void (*sector_bar)(core::Raster&, const SectorBar&);
};

void draw_soft_ring(core::Raster& picture, double c, double r, core::RgbaColor base);
void draw_hard_ring(core::Raster& picture, double c, double r, core::RgbaColor base);
void draw_sector_bar(core::Raster& picture, const SectorBar& bar);
inline constexpr RadarPieces kFastRadarPieces{draw_soft_ring, draw_hard_ring, draw_sector_bar};

// The panel's straight-alpha picture, drawn whether or not it is visible.
core::Raster draw_audio_picture(const AudioOverlay& audio, const RadarPieces& pieces = kFastRadarPieces);

}  // namespace pexlor::overlay

namespace pexlor::overlay::radar {

// Inclusive rows or columns of a picture.
struct RowRange {
    std::int64_t lo = 0, hi = -1;
};

// paint_capsule with the box it examines marked.
void capsule(const PictureRows& rows, DrawnTiles& tiles, const Capsule& stroke);

void draw_direction_arrow(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p);
void draw_centre_dot(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p);

// The radar style's scene in these rows, each ring drawn by `ring(i)` after
// its tiles are marked, each bar by `bar(i)`, which marks its own; the
// pieces wholly outside the rows are passed over.
template <class DrawRing, class DrawBar>
void draw_radar_scene(const PictureRows& rows, DrawnTiles& tiles, const RadarScene& scene,
                      const std::vector<RowRange>& bar_rows, DrawRing ring, DrawBar bar, bool with_rings = true) {
    const Panel& p = scene.panel;
    const auto outside = [&](std::int64_t lo, std::int64_t hi) { return hi < rows.top || lo > rows.last_row(); };
    for (std::size_t i = 0; i < (with_rings ? scene.ring_radii.size() : 0); ++i) {
        const double r = scene.ring_radii[i];
        const auto [lo, hi] = soft_ring_box(p.c, r);
        if (outside(lo, hi)) continue;
        mark_annulus(rows, tiles, p.c, 0.5, r - 2.0, r + 2.0, lo, hi, lo, hi);
        ring(i);
    }
    for (std::size_t i = 0; i < bar_rows.size(); ++i) {
        if (outside(bar_rows[i].lo, bar_rows[i].hi)) continue;
        bar(i);
    }
    for (const Capsule& tick : scene.ticks) capsule(rows, tiles, tick);
}

}  // namespace pexlor::overlay::radar
