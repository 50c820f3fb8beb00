#pragma once
// The audio radar panel: a W x W picture of the latest frame in one of three
// styles, with the direction arrow and the centre dot, and its presentation.
#include <cstdint>
#include <span>
#include <vector>

#include "core/raster/raster_types.hpp"
#include "overlay/engine/drawn_tiles.hpp"
#include "overlay/engine/crosshair_composition.hpp"
#include "overlay/engine/overlay_payloads.hpp"
#include "overlay/engine/overlay_ports.hpp"
#include "overlay/radar/radar_cache.hpp"

namespace pexlor::overlay {

// One annular piece of a radar sector, angles in screen space (y down).
struct SectorBar {
    double c = 0.0;  // centre, both axes
    double rb = 0.0;  // radial centre
    double hb = 0.0;  // half thickness
    double start = 0.0;
    double end = 0.0;
    std::uint8_t alpha = 0;
    core::RgbaColor colour = 0;  // alpha bits unused
};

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

// Value in 0..1 of band group k of `groups` over a side's levels (floor -80 dB).
float band_group_value(std::span<const float> levels, std::size_t k, std::size_t groups);

// The panel's straight-alpha picture, drawn whether or not it is visible.
core::Raster draw_audio_picture(const AudioOverlay& audio, const RadarPieces& pieces = kFastRadarPieces);

// What a pass keeps for the next: fresh multi-megabyte buffers each pass
// cost more in new pages than the drawing, and redrawing the parts no frame
// changes more than the parts it does.
struct RadarBuffers {
    core::Raster band;               // one band of the rows drawn whole, started from its still parts
    std::vector<std::uint8_t> bgra;  // the last pass's window bytes
    DrawnTiles drawn;                // the tiles of the rows drawn whole that the last pass drew into
    RadarCache cache;
};

// Hides the window when the radar is off; otherwise draws, converts and
// presents the panel centred on (posX, posY) of the screen.
void render_audio_radar(LayeredWindowPort& window, const AudioOverlay& audio, ScreenSize screen, RadarBuffers& buffers);

}  // namespace pexlor::overlay
