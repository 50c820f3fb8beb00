#pragma once
// The radar style's layout: guide rings, the sectors' bars lit by the
// frame's levels, and four ticks.
#include <array>
#include <cstdint>
#include <vector>

#include "overlay/radar/radar_geometry.hpp"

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

    friend bool operator==(const SectorBar&, const SectorBar&) = default;
};

}  // namespace pexlor::overlay

namespace pexlor::overlay::radar {

struct RadarScene {
    Panel panel;
    double outer = 0.0;  // where the bars end and the ticks start
    std::array<double, 3> ring_radii{};
    std::vector<SectorBar> bars;  // the left side's sectors first, each innermost bar first
    std::array<Capsule, 4> ticks{};  // up, right, down, left
};
RadarScene radar_scene(const AudioOverlay& audio, const Panel& p);

// The ticks pointing up and down.
inline std::array<Capsule, 2> upright_ticks(const RadarScene& scene) { return {scene.ticks[0], scene.ticks[2]}; }

// Inclusive rows or columns.
struct Bounds {
    std::int64_t lo, hi;
};
// The rows, and the columns, a soft guide ring's pixels are looked at in.
Bounds soft_ring_box(double c, double r);

// Far above rounding error, far below a pixel.
inline constexpr double kBarMargin = 1e-6;

// The pixels a sector bar looks at: the box of its arc and the radii its
// coverage is 0 beyond.
struct BarBox {
    double r_in, r_out;
    std::int64_t x_lo, x_hi, y_lo, y_hi;
};
BarBox sector_bar_box(const SectorBar& bar);

}  // namespace pexlor::overlay::radar
