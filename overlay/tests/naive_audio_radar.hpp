/*
 * Three plain drawing routines compute an opacity for each pixel from its distance to the centre,
 * and for the bar also from its angle, then hand it to one shared blending helper. The centre c
 * serves for both x and y, so it lies on the picture's diagonal. The routines share no state, and
 * a constant at the end bundles them so they can be passed wherever a set of radar pieces is
 * expected.
 */
#pragma once
// The radar's costly pieces done plainly, every pixel of their boxes as the
// rule reads: the reference the fast pieces must match, and the benchmark's
// baseline.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"
#include "overlay/radar/audio_radar.hpp"

namespace pexlor::overlay {

namespace naive_detail {
// The given opacity replaces the colour's own top byte; the lower three bytes are kept. It is
// rounded first, so 0.4 becomes 0 and the pixel is left untouched.
inline void blend_at(core::Raster& picture, std::int64_t x, std::int64_t y, core::RgbaColor colour, double alpha) {
    const auto a = std::clamp(core::round_to<std::int32_t>(alpha), 0, 255);
    if (a != 0)
        core::blend_pixel(picture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                          (colour & 0xFFFFFFu) | (static_cast<core::RgbaColor>(a) << 24));
}
}  // namespace naive_detail

inline void naive_soft_ring(core::Raster& picture, double c, double r, core::RgbaColor base) {
    // Coverage falls to zero one pixel from the radius, so a margin of 1.5 holds every pixel the
    // ring can touch.
    const auto lo = static_cast<std::int64_t>(std::floor(c - r - 1.5));
    const auto hi = static_cast<std::int64_t>(std::ceil(c + r + 1.5));
    for (auto y = lo; y <= hi; ++y)
        for (auto x = lo; x <= hi; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - c, dy = static_cast<double>(y) + 0.5 - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            // A pixel centre 0.25 from the radius gets coverage 0.75 and thus opacity 33 of the
            // full 44.
            const double coverage = std::clamp(1.0 - std::abs(d - r), 0.0, 1.0);
            if (coverage > 0.0) naive_detail::blend_at(picture, x, y, base, coverage * 44.0);
        }
}

inline void naive_hard_ring(core::Raster& picture, double c, double r, core::RgbaColor base) {
    // The lower bound stops at 0: for a radius below 0.5 a negative value would turn positive when
    // squared and cut out the centre.
    const double inner = std::max(0.0, r - 0.5), outer = r + 0.5;
    for (std::int64_t y = 0; y < picture.height; ++y)
        for (std::int64_t x = 0; x < picture.width; ++x) {
            // Distances here run from whole coordinates, without the half pixel the other two
            // pieces add. The band has no soft edge, and both its limits are included.
            const double dx = static_cast<double>(x) - c, dy = static_cast<double>(y) - c;
            const double d2 = dx * dx + dy * dy;
            if (inner * inner <= d2 && d2 <= outer * outer) naive_detail::blend_at(picture, x, y, base, 48.0);
        }
}

inline void naive_sector_bar(core::Raster& picture, const SectorBar& bar) {
    constexpr double pi = std::numbers::pi;
    const double c = bar.c;
    double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
    // Nine angles, both ends included, are tried at the inner and outer radius to find the box.
    // The arc can bulge a little between samples, which the extra margins allow for.
    for (int j = 0; j <= 8; ++j) {
        const double angle = bar.start + (bar.end - bar.start) * (j / 8.0);
        for (const double r : {std::max(0.0, bar.rb - bar.hb - 1.5), bar.rb + bar.hb + 1.5}) {
            min_x = std::min(min_x, c + r * std::cos(angle));
            max_x = std::max(max_x, c + r * std::cos(angle));
            min_y = std::min(min_y, c + r * std::sin(angle));
            max_y = std::max(max_y, c + r * std::sin(angle));
        }
    }
    for (auto y = static_cast<std::int64_t>(std::floor(min_y - 1.0)); y <= static_cast<std::int64_t>(std::ceil(max_y + 1.0)); ++y)
        for (auto x = static_cast<std::int64_t>(std::floor(min_x - 1.0)); x <= static_cast<std::int64_t>(std::ceil(max_x + 1.0)); ++x) {
            const double dx = static_cast<double>(x) + 0.5 - c, dy = static_cast<double>(y) + 0.5 - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double theta = std::atan2(dy, dx);
            const double radial = std::clamp(bar.hb + 0.5 - std::abs(d - bar.rb), 0.0, 1.0);
            // Written as a negation, this also skips a radial value that is not a number.
            if (!(radial > 0.0)) continue;
            // This wraps the angle so that abs(rel - pi) is the shortest turn from the bar's
            // middle, even across the jump at pi. With the middle at 3.1 and theta at -3.1, rel
            // becomes about 3.225, a distance of 0.083 and not 6.2.
            double rel = std::fmod(theta - (bar.start + bar.end) / 2.0 + pi, 2.0 * pi);
            if (rel < 0.0) rel += 2.0 * pi;
            // Multiplying by d turns the angle left to the bar's edge into pixels along the arc,
            // so the edge fades over one pixel at any radius, with half coverage exactly on it.
            const double angular = std::clamp(d * ((bar.end - bar.start) / 2.0 - std::abs(rel - pi)) + 0.5, 0.0, 1.0);
            naive_detail::blend_at(picture, x, y, bar.colour, radial * angular * bar.alpha);
        }
}

// The order matters: both rings take the same parameters, so swapping them would still compile.
inline constexpr RadarPieces kNaiveRadarPieces{naive_soft_ring, naive_hard_ring, naive_sector_bar};

}  // namespace pexlor::overlay
