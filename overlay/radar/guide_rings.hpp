#pragma once
// The guide rings: the radar style's soft ones and the spectrum style's hard ones.
#include <cstdint>

#include "overlay/radar/annulus.hpp"
#include "overlay/radar/sector_style.hpp"
#include "overlay/radar/spectrum_style.hpp"

namespace pexlor::overlay::radar {

// A soft guide ring, its blends by alpha kept from band to band.
class SoftRing {
public:
    SoftRing(double c, double r, core::RgbaColor base) : c_(c), r_(r), blender_(base) {}

    void draw(const PictureRows& rows) {
        visit(rows, [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) { blender_.blend(rows, x, y, alpha); });
    }

    // Each pixel's blend in drawing order, as (x, y, alpha).
    template <class Blend>
    void visit(const PictureRows& rows, Blend blend) const {
        const auto [lo, hi] = soft_ring_box(c_, r_);
        // Coverage is non-zero only within one pixel of the radius.
        for_each_annulus_pixel(rows, c_, 0.5, r_ - 2.0, r_ + 2.0, lo, hi, lo, hi, [&](std::int64_t x, std::int64_t y, double dy) {
            const double dx = static_cast<double>(x) + 0.5 - c_;
            const double coverage = std::clamp(1.0 - std::abs(std::sqrt(dx * dx + dy * dy) - r_), 0.0, 1.0);
            if (coverage > 0.0) blend(x, y, alpha_of(coverage * 44.0));
        });
    }

private:
    double c_, r_;
    OneColourBlender blender_;
};

// Each pixel the hard ring blends, in drawing order, as (x, y, alpha).
template <class Blend>
void visit_hard_ring(const PictureRows& rows, double c, double r, Blend blend) {
    const double inner2 = std::pow(std::max(0.0, r - 0.5), 2.0);
    const double outer2 = std::pow(r + 0.5, 2.0);
    const std::int64_t last = rows.width() - 1;  // the picture is square
    const auto [r_in, r_out] = hard_ring_radii(r);
    for_each_annulus_pixel(rows, c, 0.0, r_in, r_out, 0, last, 0, last, [&](std::int64_t x, std::int64_t y, double dy) {
        const double dx = static_cast<double>(x) - c;
        const double d2 = dx * dx + dy * dy;
        if (inner2 <= d2 && d2 <= outer2) blend(x, y, std::uint8_t{48});
    });
}

void hard_ring_rows(const PictureRows& rows, double c, double r, core::RgbaColor base);

// The spectrum style's rings, each drawn by `ring(r)` after its pixels are marked.
template <class DrawRing>
void draw_spectrum_rings(const PictureRows& rows, DrawnTiles& tiles, const Panel& p, DrawRing ring) {
    for (const double r : guide_ring_radii(p)) {
        const auto [r_in, r_out] = hard_ring_radii(r);
        const std::int64_t last = rows.width() - 1;
        mark_annulus(rows, tiles, p.c, 0.0, r_in, r_out, 0, last, 0, last);
        ring(r);
    }
}

}  // namespace pexlor::overlay::radar
