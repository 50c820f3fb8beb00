/*
 * Works out which columns of a pixel row a ring crosses, from the row's distance dy to the centre.
 * Half the chord of each circle is sqrt(r * r - dy * dy), and the inner one cuts a hole that
 * splits the row in two. annulus_spans rounds outwards and annulus_interior_spans inwards, while
 * mark_annulus passes the ring's runs to the tiles.
 */
#include "overlay/radar/annulus.hpp"

#include "core/common/numeric.hpp"

namespace pexlor::overlay::radar {

using core::saturate_cast;

Spans annulus_spans(double dy, double c, double offset, double r_in, double r_out, std::int64_t lo, std::int64_t hi) {
    const double outer2 = r_out * r_out - dy * dy;
    if (outer2 < 0.0) return {};
    const double ho = std::sqrt(outer2);
    // One spare column each side absorbs rounding: c = 10, offset = 0.5, r_out = 5 and dy = 3 give
    // a half chord of 4 and columns 4 to 15, before clipping to lo and hi.
    const auto x0 = std::max<std::int64_t>(lo, saturate_cast<std::int64_t>(std::floor(c - offset - ho)) - 1);
    const auto x1 = std::min<std::int64_t>(hi, saturate_cast<std::int64_t>(std::ceil(c - offset + ho)) + 1);
    const double inner2 = r_in > 0.0 ? r_in * r_in - dy * dy : -1.0;
    if (inner2 > 0.0) {
        const double hole = std::sqrt(inner2);
        const auto left_end = saturate_cast<std::int64_t>(std::ceil(c - offset - hole)) + 1;
        const auto right_start = saturate_cast<std::int64_t>(std::floor(c - offset + hole)) - 1;
        // The hole is narrowed likewise; once its edges meet or cross, the row stays one span.
        if (left_end < right_start) return Spans::two(x0, std::min(left_end, x1), std::max(right_start, x0), x1);
    }
    return Spans::one(x0, x1);
}

Spans annulus_interior_spans(double dy, double c, double offset, double r_in, double r_out) {
    const double outer2 = r_out * r_out - dy * dy;
    if (!(r_out > r_in) || outer2 <= 0.0) return {};
    const double ho = std::sqrt(outer2);
    // Rounding inwards keeps columns within the chord: the same numbers give 6 to 13 here.
    const auto x0 = saturate_cast<std::int64_t>(std::ceil(c - offset - ho));
    const auto x1 = saturate_cast<std::int64_t>(std::floor(c - offset + ho));
    const double inner2 = r_in * r_in - dy * dy;
    if (r_in > 0.0 && inner2 > 0.0) {
        const double hole = std::sqrt(inner2);
        return Spans::two(x0, saturate_cast<std::int64_t>(std::floor(c - offset - hole)),
                          saturate_cast<std::int64_t>(std::ceil(c - offset + hole)), x1);
    }
    return Spans::one(x0, x1);
}

void mark_annulus(const PictureRows& rows, DrawnTiles& tiles, double c, double offset, double r_in, double r_out,
                  std::int64_t x_lo, std::int64_t x_hi, std::int64_t y_lo, std::int64_t y_hi) {
    for_each_annulus_run(rows, c, offset, r_in, r_out, x_lo, x_hi, y_lo, y_hi,
                         [&](std::int64_t from, std::int64_t to, std::int64_t y, double) { tiles.mark_run(from, to, y); });
}

}  // namespace pexlor::overlay::radar
