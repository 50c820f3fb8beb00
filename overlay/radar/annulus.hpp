#pragma once
// Finding the pixels near a circle or in a wedge of it a row at a time, so
// that a ring or a bar looks at the pixels it can reach instead of its box.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "overlay/radar/picture_rows.hpp"

namespace pexlor::overlay::radar {

// Inclusive column spans of one row, at most two.
struct Spans {
    std::array<std::int64_t, 4> bounds{};
    int count = 0;

    static Spans one(std::int64_t from, std::int64_t to) { return {{from, to, 0, 0}, 1}; }
    static Spans two(std::int64_t from, std::int64_t to, std::int64_t from2, std::int64_t to2) {
        return {{from, to, from2, to2}, 2};
    }
};

// Columns of one row that can lie between two radii of (c, c): each span a
// pixel wider than it need be so that rounding never drops a pixel.
Spans annulus_spans(double dy, double c, double offset, double r_in, double r_out, std::int64_t lo, std::int64_t hi);

// The columns of one row whose centres lie between two radii. The caller
// pulls the radii in by a margin far above rounding error, so no slack pixel
// is needed here.
Spans annulus_interior_spans(double dy, double c, double offset, double r_in, double r_out);

struct AllColumns {
    void operator()(double, std::int64_t&, std::int64_t&) const {}
};

// Visits the runs of each row of the box that can lie between the radii,
// already clipped to the picture; `clip` may narrow each row's columns
// further (given the row's dy).
template <class VisitRun, class Clip = AllColumns>
void for_each_annulus_run(const PictureRows& rows, double c, double offset, double r_in, double r_out, std::int64_t x_lo,
                          std::int64_t x_hi, std::int64_t y_lo, std::int64_t y_hi, VisitRun visit_run, Clip clip = {}) {
    x_lo = std::max<std::int64_t>(x_lo, 0);
    y_lo = std::max<std::int64_t>(y_lo, rows.top);
    x_hi = std::min<std::int64_t>(x_hi, rows.width() - 1);
    y_hi = std::min<std::int64_t>(y_hi, rows.last_row());
    for (std::int64_t y = y_lo; y <= y_hi; ++y) {
        const double dy = static_cast<double>(y) + offset - c;
        std::int64_t row_lo = x_lo, row_hi = x_hi;
        clip(dy, row_lo, row_hi);
        if (row_lo > row_hi) continue;
        const auto spans = annulus_spans(dy, c, offset, r_in, r_out, row_lo, row_hi);
        for (int s = 0; s < spans.count; ++s)
            if (spans.bounds[2 * s] <= spans.bounds[2 * s + 1]) visit_run(spans.bounds[2 * s], spans.bounds[2 * s + 1], y, dy);
    }
}

template <class Visit, class Clip = AllColumns>
void for_each_annulus_pixel(const PictureRows& rows, double c, double offset, double r_in, double r_out,
                            std::int64_t x_lo, std::int64_t x_hi, std::int64_t y_lo, std::int64_t y_hi, Visit visit,
                            Clip clip = {}) {
    for_each_annulus_run(
        rows, c, offset, r_in, r_out, x_lo, x_hi, y_lo, y_hi,
        [&](std::int64_t from, std::int64_t to, std::int64_t y, double dy) {
            for (std::int64_t x = from; x <= to; ++x) visit(x, y, dy);
        },
        clip);
}

// The columns of one row inside a wedge narrower than a half turn: the wedge
// is two half-planes through the centre, each a bound on dx along a row.
struct WedgeColumns {
    double c, offset;
    double e1x, e1y, e2x, e2y;  // the wedge's edge directions, e1 turning towards e2

    // Widens by a pixel: every column that can reach into the wedge.
    void operator()(double dy, std::int64_t& lo, std::int64_t& hi) const {
        double dx_lo = -1e300, dx_hi = 1e300;
        if (!dx_range(dy, dx_lo, dx_hi)) {
            lo = hi + 1;
            return;
        }
        if (dx_lo > -1e299) lo = std::max(lo, core::saturate_cast<std::int64_t>(std::floor(c - offset + dx_lo)) - 1);
        if (dx_hi < 1e299) hi = std::min(hi, core::saturate_cast<std::int64_t>(std::ceil(c - offset + dx_hi)) + 1);
    }

    // Only the columns whose centres lie inside; the caller narrows the
    // wedge by a margin far above rounding error.
    void inside(double dy, std::int64_t& lo, std::int64_t& hi) const {
        double dx_lo = -1e300, dx_hi = 1e300;
        if (!dx_range(dy, dx_lo, dx_hi)) {
            lo = hi + 1;
            return;
        }
        if (dx_lo > -1e299) lo = std::max(lo, core::saturate_cast<std::int64_t>(std::ceil(c - offset + dx_lo)));
        if (dx_hi < 1e299) hi = std::min(hi, core::saturate_cast<std::int64_t>(std::floor(c - offset + dx_hi)));
    }

    bool dx_range(double dy, double& dx_lo, double& dx_hi) const {
        // e1 x p >= 0: e1x * dy - e1y * dx >= 0
        bound(-e1y, e1x * dy, dx_lo, dx_hi);
        // p x e2 >= 0: dx * e2y - dy * e2x >= 0
        bound(e2y, -e2x * dy, dx_lo, dx_hi);
        return dx_lo <= dx_hi;
    }

    // a * dx + b >= 0, with a whole pixel of slack left to the caller
    static void bound(double a, double b, double& dx_lo, double& dx_hi) {
        if (std::abs(a) < 1e-12) {
            if (b < -1e-9) dx_lo = 1e300, dx_hi = -1e300;
            return;
        }
        const double edge = -b / a;
        if (a > 0.0)
            dx_lo = std::max(dx_lo, edge);
        else
            dx_hi = std::min(dx_hi, edge);
    }

    static WedgeColumns around(double c, double offset, double from, double to) {
        return {c, offset, std::cos(from), std::sin(from), std::cos(to), std::sin(to)};
    }
};

// Marks the runs for_each_annulus_run visits with these bounds.
void mark_annulus(const PictureRows& rows, DrawnTiles& tiles, double c, double offset, double r_in, double r_out,
                  std::int64_t x_lo, std::int64_t x_hi, std::int64_t y_lo, std::int64_t y_hi);

}  // namespace pexlor::overlay::radar
