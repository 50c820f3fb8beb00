#pragma once
// Lines drawn as dots: the bars and spectrum styles' bars, rays and base line.
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "overlay/radar/picture_rows.hpp"

namespace pexlor::overlay::radar {

// The columns of [x_lo, x_hi] within reach of (px, row at dy2): the
// distance grows away from px both ways, so they are one run; from > to
// when there are none. Lines are at most four columns wide, looked at all at once.
[[gnu::always_inline]] inline std::pair<std::int64_t, std::int64_t> run_within_reach(std::int64_t x_lo, std::int64_t x_hi,
                                                                                  double px, double dy2, double radius2) {
    if (x_hi - x_lo < 4) {
        unsigned within = 0;
        for (int i = 0; i < 4; ++i) {
            const double dx = static_cast<double>(x_lo + i) - px;
            within |= static_cast<unsigned>(i <= x_hi - x_lo && dx * dx + dy2 <= radius2) << i;
        }
        if (within == 0) return {1, 0};
        return {x_lo + std::countr_zero(within), x_lo + 31 - std::countl_zero(within)};
    }
    std::int64_t from = x_lo;
    while (from <= x_hi && !((static_cast<double>(from) - px) * (static_cast<double>(from) - px) + dy2 <= radius2)) ++from;
    std::int64_t to = from;
    while (to < x_hi && (static_cast<double>(to + 1) - px) * (static_cast<double>(to + 1) - px) + dy2 <= radius2) ++to;
    return {from, from <= x_hi ? to : from - 1};
}

// A line drawn as dots: visits every pixel whose integer coordinates lie
// within sqrt(radius2) of one of the points, once per point, in rows
// [y_lo, y_hi] and columns [0, width), as runs of one row from left to
// right; `point` is told each box that meets those rows first.
template <class Point, class Run>
void for_each_dot_run(double x0, double y0, double x1, double y1, double radius2, std::int64_t width, std::int64_t y_lo,
                      std::int64_t y_hi, Point point, Run run) {
    const double n = std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1.0;
    const double radius = std::sqrt(radius2);
    const auto steps = core::saturate_cast<std::int64_t>(n);
    // Only the points near the rows: py moves less than a row a point, so a
    // point and a row of slack keep every point whose box meets them.
    std::int64_t k_from = 0, k_to = steps;
    if (y1 != y0) {
        const double a = (static_cast<double>(y_lo) - radius - 1.0 - y0) / (y1 - y0) * n;
        const double b = (static_cast<double>(y_hi) + radius + 1.0 - y0) / (y1 - y0) * n;
        if (std::isfinite(a) && std::isfinite(b)) {
            k_from = std::max<std::int64_t>(k_from, core::saturate_cast<std::int64_t>(std::floor(std::min(a, b))) - 1);
            k_to = std::min<std::int64_t>(k_to, core::saturate_cast<std::int64_t>(std::ceil(std::max(a, b))) + 1);
        }
    }
    for (std::int64_t k = k_from; k <= k_to; ++k) {
        const double t = static_cast<double>(k) / n;
        const double px = x0 + t * (x1 - x0);
        const double py = y0 + t * (y1 - y0);
        const auto top = ceil_to_int(py - radius), bottom = floor_to_int(py + radius);
        if (bottom < y_lo || top > y_hi) continue;
        const auto left = ceil_to_int(px - radius), right = floor_to_int(px + radius);
        point(left, top, right, bottom);
        const auto x_lo = std::max<std::int64_t>(left, 0), x_hi = std::min(right, width - 1);
        for (auto y = std::max(top, y_lo); y <= std::min(bottom, y_hi); ++y) {
            const double dy = static_cast<double>(y) - py;
            if (const auto [from, to] = run_within_reach(x_lo, x_hi, px, dy * dy, radius2); from <= to) run(y, from, to);
        }
    }
}

void dot_line(const PictureRows& rows, DrawnTiles& tiles, const DotLine& line);
void draw_lines(const PictureRows& rows, DrawnTiles& tiles, const std::vector<DotLine>& lines);

}  // namespace pexlor::overlay::radar
