/*
 * Lays out the radar's look as plain shapes and finds the pixels each can touch. radar_scene turns
 * the panel and both channels' levels into bars, ring radii and ticks without drawing.
 * soft_ring_box and sector_bar_box then work from geometry alone, so they hold for lit and unlit
 * bars alike.
 */
#include "overlay/radar/sector_style.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"

namespace pexlor::overlay::radar {

using core::RgbaColor;
using core::saturate_cast;

RadarScene radar_scene(const AudioOverlay& audio, const Panel& p) {
    RadarScene scene{p, 0.93 * p.R, guide_ring_radii(p), {}, {}};
    const auto n = guarded_slices(audio);
    const auto half = n / 2;
    const auto m = guarded_sector_bars(audio);
    const double inner = 0.3 * p.R;
    const double radial_step = (scene.outer - inner) / static_cast<double>(m);
    const double angular_step = kPi / static_cast<double>(half);
    // A bar takes 60 % of its radial step and leaves the rest as a gap, but is at least 1.5 pixels
    // thick.
    const double tb = std::max(1.5, radial_step * 0.6);
    const double hb = std::max(0.5, tb / 2.0);
    for (const bool right : {false, true}) {
        const auto& levels = right ? audio.frame.right : audio.frame.left;
        for (std::uint64_t i = 0; i < half; ++i) {
            const float v = band_group_value(levels, i, half);
            const double offset = (static_cast<double>(i) + 0.5) * angular_step;
            // With y down, -pi/2 points up; right sectors run clockwise from there, left ones
            // anticlockwise. With half = 4 the first pair is centred 22.5 degrees either side of
            // the top.
            const double centre = right ? -kPi / 2.0 + offset : -kPi / 2.0 - offset;
            const RgbaColor colour = colour_for(p.base, p.accent, v);
            const float fill = v * static_cast<float>(m);
            for (std::uint64_t b = 0; b < m; ++b) {
                // v = 0.75 with m = 10 gives fill 7.5: bars 0 to 6 get 1, bar 7 gets 0.5, the rest
                // 0.
                const float f = std::clamp(fill - static_cast<float>(b), 0.0f, 1.0f);
                // The 0.35 floor gives a barely lit bar alpha 89, well apart from the 28 of an
                // unlit one.
                const std::uint8_t alpha =
                    f > 0.0f ? static_cast<std::uint8_t>(std::clamp(std::roundf(std::max(f, 0.35f) * 255.0f), 0.0f, 255.0f))
                             : 28;
                scene.bars.push_back({p.c, (static_cast<double>(b) + 0.5) * radial_step + inner, hb,
                                      centre - 0.38 * angular_step, centre + 0.38 * angular_step, alpha, colour});
            }
        }
    }
    const RgbaColor tick = with_alpha(p.base, 128);
    const double c = p.c, outer = scene.outer;
    // upright_ticks picks entries 0 and 2 by position, so this order must stay.
    scene.ticks = {{{c, c - outer, c, c - p.R, 1.0, tick},
                    {c + outer, c, c + p.R, c, 1.0, tick},
                    {c, c + outer, c, c + p.R, 1.0, tick},
                    {c - outer, c, c - p.R, c, 1.0, tick}}};
    return scene;
}

Bounds soft_ring_box(double c, double r) {
    return {saturate_cast<std::int64_t>(std::floor(c - r - 1.5)), saturate_cast<std::int64_t>(std::ceil(c + r + 1.5))};
}

BarBox sector_bar_box(const SectorBar& bar) {
    const double c = bar.c;
    // A negative inner radius would put samples on the far side of the centre.
    const double r0 = std::max(0.0, bar.rb - bar.hb - 1.5), r1 = bar.rb + bar.hb + 1.5;
    double min_x = c, max_x = c, min_y = c, max_y = c;
    bool first = true;
    // Between samples the arc can bulge by r * (1 - cos(half a step)), which the slack must cover:
    // 0.4 radians at r = 400 gives about 0.13 pixels.
    for (int j = 0; j <= 8; ++j) {
        const double angle = bar.start + (bar.end - bar.start) * (static_cast<double>(j) / 8.0);
        for (const double r : {r0, r1}) {
            const double x = c + r * std::cos(angle), y = c + r * std::sin(angle);
            // The first sample replaces the starting values, so the centre does not stretch the
            // box.
            min_x = first ? x : std::min(min_x, x);
            max_x = first ? x : std::max(max_x, x);
            min_y = first ? y : std::min(min_y, y);
            max_y = first ? y : std::max(max_y, y);
            first = false;
        }
    }
    // Radial coverage is 0 from hb + 0.5 off the middle radius on; the spans add their own slack pixel.
    return {bar.rb - bar.hb - 0.5 - kBarMargin, bar.rb + bar.hb + 0.5 + kBarMargin,
            saturate_cast<std::int64_t>(std::floor(min_x - 1.0)), saturate_cast<std::int64_t>(std::ceil(max_x + 1.0)),
            saturate_cast<std::int64_t>(std::floor(min_y - 1.0)), saturate_cast<std::int64_t>(std::ceil(max_y + 1.0))};
}

}  // namespace pexlor::overlay::radar
