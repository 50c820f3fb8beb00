#include "overlay/radar/audio_radar.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

#include "core/common/numeric.hpp"
#include "core/raster/color.hpp"
#include "core/raster/fill_pixels.hpp"
#include "core/raster/raster.hpp"
#include "overlay/engine/drawn_tiles.hpp"
#include "overlay/engine/paint.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

using core::RgbaColor;
using core::round_to;
using core::saturate_cast;

namespace {

constexpr double kPi = std::numbers::pi;

RgbaColor with_alpha(RgbaColor colour, std::uint8_t alpha) {
    return (colour & 0x00FFFFFFu) | (static_cast<RgbaColor>(alpha) << 24);
}

// round_to's halves away from zero without the library call: in [0, 255]
// the truncation and the remainder it leaves are exact.
[[gnu::always_inline]] inline std::uint8_t alpha_of(double value) {
    if (value >= 0.0 && value <= 255.0) {
        const auto whole = static_cast<std::uint32_t>(value);
        return static_cast<std::uint8_t>(whole + (value - static_cast<double>(whole) >= 0.5 ? 1u : 0u));
    }
    return static_cast<std::uint8_t>(std::clamp(round_to<std::int32_t>(value), 0, 255));
}

// Rows [top, top + band.height) of a picture, held in `band`: the whole
// picture at top 0, or one band of it drawn while it stays in the cache.
// Coordinates are always the whole picture's, so a piece drawn band by band
// works out every pixel exactly as drawn whole.
struct PictureRows {
    core::Raster& band;
    std::int64_t top = 0;

    std::int64_t width() const { return band.width; }
    std::int64_t last_row() const { return top + static_cast<std::int64_t>(band.height) - 1; }
    std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return band.pixels.data() + (static_cast<std::size_t>(y - top) * band.width + static_cast<std::size_t>(x)) * 4;
    }
    void blend_pixel(std::int64_t x, std::int64_t y, RgbaColor colour) const {
        if (y >= top && y <= last_row())
            core::blend_pixel(band, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y - top), colour);
    }
    // Marks the box's tiles in these rows only: a band's tiles are final once it is converted.
    void mark(DrawnTiles& tiles, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const {
        tiles.mark(x0, std::max(y0, top), x1, std::min(y1, last_row()));
    }
};

// Blends one colour at many alphas. Most pixels a ring or bar touches are
// still clear, and there the blend depends on the alpha alone: it is worked
// out once per alpha by blend_pixel itself and then copied, which keeps the
// bytes identical while skipping its divisions.
class OneColourBlender {
public:
    explicit OneColourBlender(RgbaColor colour) : colour_(colour & 0x00FFFFFFu) {}

    [[gnu::always_inline]] void blend(const PictureRows& rows, std::int64_t x, std::int64_t y, std::uint8_t alpha) {
        if (alpha == 0 || x < 0 || y < rows.top || x >= rows.width() || y > rows.last_row()) return;
        std::uint8_t* p = rows.at(x, y);
        if (p[3] != 0) {
            rows.blend_pixel(x, y, with_alpha(colour_, alpha));
            return;
        }
        std::copy_n(on_clear_for(alpha).data(), 4, p);
    }

    // One alpha over columns [from, to] of row y, all inside the rows.
    void blend_run(const PictureRows& rows, std::int64_t from, std::int64_t to, std::int64_t y, std::uint8_t alpha) {
        if (alpha == 0) return;
        std::uint8_t* p = rows.at(from, y);
        std::uint32_t clear_result;
        std::memcpy(&clear_result, on_clear_for(alpha).data(), 4);
        const std::uint64_t four_results = std::uint64_t{clear_result} * 0x100000001ull;
        constexpr std::uint64_t kAlphaBytes = 0xFF000000FF000000ull;
        std::int64_t x = from;
        // Four clear pixels are found with two loads and written with two stores.
        for (; x + 3 <= to; x += 4, p += 16) {
            std::uint64_t first, second;
            std::memcpy(&first, p, 8);
            std::memcpy(&second, p + 8, 8);
            if (((first | second) & kAlphaBytes) != 0) break;
            std::memcpy(p, &four_results, 8);
            std::memcpy(p + 8, &four_results, 8);
        }
        for (; x <= to; ++x, p += 4) {
            if (p[3] == 0)
                std::memcpy(p, &clear_result, 4);
            else
                rows.blend_pixel(x, y, with_alpha(colour_, alpha));
        }
    }

private:
    const std::array<std::uint8_t, 4>& on_clear_for(std::uint8_t alpha) {
        if (!known_[alpha]) {
            core::Raster clear{std::vector<std::uint8_t>(4, 0), 1, 1};
            core::blend_pixel(clear, 0, 0, with_alpha(colour_, alpha));
            std::copy_n(clear.pixels.data(), 4, on_clear_[alpha].data());
            known_[alpha] = true;
        }
        return on_clear_[alpha];
    }

    RgbaColor colour_;
    std::array<bool, 256> known_{};
    std::array<std::array<std::uint8_t, 4>, 256> on_clear_{};
};

// Columns of one row that can lie between two radii of (c, c): at most two
// spans, each a pixel wider than it need be so that rounding never drops a pixel.
struct Spans {
    std::array<std::int64_t, 4> bounds{};
    int count = 0;
};

Spans annulus_spans(double dy, double c, double offset, double r_in, double r_out, std::int64_t lo, std::int64_t hi) {
    Spans spans;
    const double outer2 = r_out * r_out - dy * dy;
    if (outer2 < 0.0) return spans;
    const double ho = std::sqrt(outer2);
    const auto x0 = std::max<std::int64_t>(lo, saturate_cast<std::int64_t>(std::floor(c - offset - ho)) - 1);
    const auto x1 = std::min<std::int64_t>(hi, saturate_cast<std::int64_t>(std::ceil(c - offset + ho)) + 1);
    const double inner2 = r_in > 0.0 ? r_in * r_in - dy * dy : -1.0;
    if (inner2 > 0.0) {
        const double hole = std::sqrt(inner2);
        const auto left_end = saturate_cast<std::int64_t>(std::ceil(c - offset - hole)) + 1;
        const auto right_start = saturate_cast<std::int64_t>(std::floor(c - offset + hole)) - 1;
        if (left_end < right_start) {
            spans.bounds = {x0, std::min(left_end, x1), std::max(right_start, x0), x1};
            spans.count = 2;
            return spans;
        }
    }
    spans.bounds = {x0, x1, 0, 0};
    spans.count = 1;
    return spans;
}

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
        if (dx_lo > -1e299) lo = std::max(lo, saturate_cast<std::int64_t>(std::floor(c - offset + dx_lo)) - 1);
        if (dx_hi < 1e299) hi = std::min(hi, saturate_cast<std::int64_t>(std::ceil(c - offset + dx_hi)) + 1);
    }

    // Only the columns whose centres lie inside; the caller narrows the
    // wedge by a margin far above rounding error.
    void inside(double dy, std::int64_t& lo, std::int64_t& hi) const {
        double dx_lo = -1e300, dx_hi = 1e300;
        if (!dx_range(dy, dx_lo, dx_hi)) {
            lo = hi + 1;
            return;
        }
        if (dx_lo > -1e299) lo = std::max(lo, saturate_cast<std::int64_t>(std::ceil(c - offset + dx_lo)));
        if (dx_hi < 1e299) hi = std::min(hi, saturate_cast<std::int64_t>(std::floor(c - offset + dx_hi)));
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

// The columns of one row whose centres lie between two radii. The caller
// pulls the radii in by a margin far above rounding error, so no slack pixel
// is needed here.
Spans annulus_interior_spans(double dy, double c, double offset, double r_in, double r_out) {
    Spans spans;
    const double outer2 = r_out * r_out - dy * dy;
    if (!(r_out > r_in) || outer2 <= 0.0) return spans;
    const double ho = std::sqrt(outer2);
    const auto x0 = saturate_cast<std::int64_t>(std::ceil(c - offset - ho));
    const auto x1 = saturate_cast<std::int64_t>(std::floor(c - offset + ho));
    const double inner2 = r_in * r_in - dy * dy;
    if (r_in > 0.0 && inner2 > 0.0) {
        const double hole = std::sqrt(inner2);
        spans.bounds = {x0, saturate_cast<std::int64_t>(std::floor(c - offset - hole)),
                        saturate_cast<std::int64_t>(std::ceil(c - offset + hole)), x1};
        spans.count = 2;
        return spans;
    }
    spans.bounds = {x0, x1, 0, 0};
    spans.count = 1;
    return spans;
}

struct Bounds {
    std::int64_t lo, hi;
};
Bounds soft_ring_box(double c, double r) {
    return {saturate_cast<std::int64_t>(std::floor(c - r - 1.5)), saturate_cast<std::int64_t>(std::ceil(c + r + 1.5))};
}
// The radii the hard ring's pixels are looked for between.
struct Radii {
    double r_in, r_out;
};
Radii hard_ring_radii(double r) { return {std::max(0.0, r - 0.5) - 1.0, r + 1.5}; }

constexpr double kBarMargin = 1e-6;

// The pixels a sector bar looks at: the box of its arc and the radii its
// coverage is 0 beyond.
struct BarBox {
    double r_in, r_out;
    std::int64_t x_lo, x_hi, y_lo, y_hi;
};
BarBox sector_bar_box(const SectorBar& bar) {
    const double c = bar.c;
    const double r0 = std::max(0.0, bar.rb - bar.hb - 1.5), r1 = bar.rb + bar.hb + 1.5;
    double min_x = c, max_x = c, min_y = c, max_y = c;
    bool first = true;
    for (int j = 0; j <= 8; ++j) {
        const double angle = bar.start + (bar.end - bar.start) * (static_cast<double>(j) / 8.0);
        for (const double r : {r0, r1}) {
            const double x = c + r * std::cos(angle), y = c + r * std::sin(angle);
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

float channel(RgbaColor colour, int shift) { return static_cast<float>((colour >> shift) & 0xFFu); }

RgbaColor colour_for(RgbaColor base, RgbaColor accent, float v) {
    RgbaColor out = 0;
    for (const int shift : {0, 8, 16}) {
        const float value = std::roundf(channel(base, shift) + (channel(accent, shift) - channel(base, shift)) * v);
        out |= static_cast<RgbaColor>(std::clamp(value, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// saturate_cast of floor and ceil without the library calls: within 2^52
// truncation is exact and one step corrects it; outside, the plain way.
[[gnu::always_inline]] inline std::int64_t floor_to_int(double value) {
    if (!(std::abs(value) < 4503599627370496.0)) return saturate_cast<std::int64_t>(std::floor(value));
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<double>(whole) > value ? whole - 1 : whole;
}
[[gnu::always_inline]] inline std::int64_t ceil_to_int(double value) {
    if (!(std::abs(value) < 4503599627370496.0)) return saturate_cast<std::int64_t>(std::ceil(value));
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<double>(whole) < value ? whole + 1 : whole;
}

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
    const auto steps = saturate_cast<std::int64_t>(n);
    // Only the points near the rows: py moves less than a row a point, so a
    // point and a row of slack keep every point whose box meets them.
    std::int64_t k_from = 0, k_to = steps;
    if (y1 != y0) {
        const double a = (static_cast<double>(y_lo) - radius - 1.0 - y0) / (y1 - y0) * n;
        const double b = (static_cast<double>(y_hi) + radius + 1.0 - y0) / (y1 - y0) * n;
        if (std::isfinite(a) && std::isfinite(b)) {
            k_from = std::max<std::int64_t>(k_from, saturate_cast<std::int64_t>(std::floor(std::min(a, b))) - 1);
            k_to = std::min<std::int64_t>(k_to, saturate_cast<std::int64_t>(std::ceil(std::max(a, b))) + 1);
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

void dot_line(const PictureRows& rows, DrawnTiles& tiles, double x0, double y0, double x1, double y1, double radius2,
              RgbaColor colour, std::uint8_t alpha) {
    if (alpha == 0) return;
    const RgbaColor blended = with_alpha(colour, alpha);
    for_each_dot_run(
        x0, y0, x1, y1, radius2, rows.width(), rows.top, rows.last_row(),
        [&](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) { tiles.mark(left, top, right, bottom); },
        [&](std::int64_t y, std::int64_t from, std::int64_t to) {
            for (auto x = from; x <= to; ++x) rows.blend_pixel(x, y, blended);
        });
}

// paint_capsule with the box it examines marked.
void capsule(const PictureRows& rows, DrawnTiles& tiles, double x0, double y0, double x1, double y1, double thickness,
             RgbaColor colour) {
    const double m = std::max(thickness * 0.5, 0.5) + 1.0;
    rows.mark(tiles, saturate_cast<std::int32_t>(std::floor(std::min(x0, x1) - m)), saturate_cast<std::int32_t>(std::floor(std::min(y0, y1) - m)),
              saturate_cast<std::int32_t>(std::ceil(std::max(x0, x1) + m)), saturate_cast<std::int32_t>(std::ceil(std::max(y0, y1) + m)));
    paint_capsule_rows(rows.band, rows.top, x0, y0, x1, y1, thickness, colour);
}

// Marks the runs for_each_annulus_run visits with these bounds, unclipped.
void mark_annulus(const PictureRows& rows, DrawnTiles& tiles, double c, double offset, double r_in, double r_out,
                  std::int64_t x_lo, std::int64_t x_hi, std::int64_t y_lo, std::int64_t y_hi) {
    for_each_annulus_run(rows, c, offset, r_in, r_out, x_lo, x_hi, y_lo, y_hi,
                         [&](std::int64_t from, std::int64_t to, std::int64_t y, double) { tiles.mark_run(from, to, y); });
}

struct Panel {
    double c = 0.0;
    double R = 0.0;
    RgbaColor base = 0;
    RgbaColor accent = 0;
};

// A soft guide ring, its blends by alpha kept from band to band.
class SoftRing {
public:
    SoftRing(double c, double r, RgbaColor base) : c_(c), r_(r), blender_(base) {}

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

// A sector bar with everything that does not depend on the row worked out
// once, so that drawing it band by band costs no more than drawing it whole.
class PreparedBar {
public:
    explicit PreparedBar(const SectorBar& bar)
        : bar_(bar), box_(sector_bar_box(bar)), mid_((bar.start + bar.end) / 2.0), half_span_((bar.end - bar.start) / 2.0),
          ux_(std::cos(mid_)), uy_(std::sin(mid_)), blender_(bar.colour) {
        // Angular coverage is 0 beyond half_span + 0.5/d and 1 within half_span - 0.5/d
        // of the middle; d is at least the bar's inner edge, so those two angles
        // bound every pixel and only the pixels between them need atan2.
        const double d_min = bar.rb - bar.hb - 0.5;
        const bool bounded = d_min > 1.0;
        const double outside_angle = half_span_ + (bounded ? 0.5 / d_min : 0.0) + 1e-6;
        const double inside_angle = half_span_ - (bounded ? 0.5 / d_min : 0.0) - 1e-6;
        can_skip_ = bounded && outside_angle < kPi;
        can_fill_ = bounded && inside_angle > 0.0;
        cos_outside_ = std::cos(outside_angle);
        cos_inside_ = std::cos(inside_angle);
        // Beyond the outside angle nothing is drawn: rows skip those columns outright.
        wedge_ = can_skip_ && outside_angle < kPi / 2.0;
        edges_ = WedgeColumns::around(bar.c, 0.5, mid_ - (wedge_ ? outside_angle : 0.0), mid_ + (wedge_ ? outside_angle : 0.0));
        // Pixels a margin inside both the full-coverage band and the full-coverage
        // wedge come out at radial = angular = 1, the bar's own alpha: each row
        // works out where they lie once, instead of a distance per pixel.
        full_in_ = bar.rb - bar.hb + 0.5 + kBarMargin;
        full_out_ = bar.rb + bar.hb - 0.5 - kBarMargin;
        has_interior_ = can_fill_ && inside_angle - kBarMargin > 0.0 && inside_angle < kPi / 2.0 && full_out_ > full_in_;
        full_wedge_ = WedgeColumns::around(bar.c, 0.5, mid_ - (inside_angle - kBarMargin), mid_ + (inside_angle - kBarMargin));
        // Squared distances a margin beyond which radial coverage is surely 0: the
        // slack pixels around each run are turned away without a square root.
        const double far = bar.rb + bar.hb + 0.5 + kBarMargin, near = bar.rb - bar.hb - 0.5 - kBarMargin;
        far2_ = far * far;
        near2_ = near > 0.0 ? near * near : -1.0;
    }

    const BarBox& box() const { return box_; }

    const SectorBar& bar() const { return bar_; }

    // Marks the runs it visits: every pixel it can change lies in one.
    void draw(const PictureRows& rows, DrawnTiles& tiles) {
        visit(rows, [&](std::int64_t from, std::int64_t to, std::int64_t y) { tiles.mark_run(from, to, y); },
              [&](std::int64_t from, std::int64_t to, std::int64_t y) { blender_.blend_run(rows, from, to, y, bar_.alpha); },
              [&](std::int64_t x, std::int64_t y, double cover) {
                  blender_.blend(rows, x, y, alpha_of(cover * static_cast<double>(bar_.alpha)));
              });
    }

    // Every pixel of these rows the bar can reach, in drawing order: the
    // runs looked at (`looked`), the runs of full coverage (`full`), and each
    // other pixel with its radial times angular coverage, above 0, which
    // times the bar's alpha gives the pixel's alpha. None of it depends on
    // the alpha or the colour.
    template <class Looked, class Full, class Partial>
    void visit(const PictureRows& rows, Looked looked, Full full, Partial partial) const {
        const double c = bar_.c;
        const auto clip = [&](double dy, std::int64_t& lo, std::int64_t& hi) {
            if (wedge_) edges_(dy, lo, hi);
        };
        const auto exact = [&](std::int64_t x, std::int64_t y, double dy) {
            if (const double cover = coverage(x, dy); cover > 0.0) partial(x, y, cover);
        };
        for_each_annulus_run(
            rows, c, 0.5, box_.r_in, box_.r_out, box_.x_lo, box_.x_hi, box_.y_lo, box_.y_hi,
            [&](std::int64_t from, std::int64_t to, std::int64_t y, double dy) {
                looked(from, to, y);
                Spans interior;
                if (has_interior_) {
                    interior = annulus_interior_spans(dy, c, 0.5, full_in_, full_out_);
                    std::int64_t lo = from, hi = to;
                    full_wedge_.inside(dy, lo, hi);
                    for (int s = 0; s < interior.count; ++s) {
                        interior.bounds[2 * s] = std::max(interior.bounds[2 * s], lo);
                        interior.bounds[2 * s + 1] = std::min(interior.bounds[2 * s + 1], hi);
                    }
                }
                // Interior runs are in order and apart; the pixels around them are worked out one by one.
                std::int64_t x = from;
                for (int s = 0; s < interior.count; ++s) {
                    const std::int64_t run_from = std::max(interior.bounds[2 * s], x), run_to = interior.bounds[2 * s + 1];
                    if (run_from > run_to) continue;
                    for (; x < run_from; ++x) exact(x, y, dy);
                    full(run_from, run_to, y);
                    x = run_to + 1;
                }
                for (; x <= to; ++x) exact(x, y, dy);
            },
            clip);
    }

private:
    // Radial times angular coverage of one pixel; 0 where nothing is drawn.
    double coverage(std::int64_t x, double dy) const {
        const double dx = static_cast<double>(x) + 0.5 - bar_.c;
        const double d2 = dx * dx + dy * dy;
        if (d2 > far2_ || d2 < near2_) return 0.0;
        const double d = std::sqrt(d2);
        const double radial = std::clamp(bar_.hb + 0.5 - std::abs(d - bar_.rb), 0.0, 1.0);
        if (!(radial > 0.0)) return 0.0;
        const double along = dx * ux_ + dy * uy_;
        double angular = 1.0;
        if (can_skip_ && along < d * cos_outside_) return 0.0;
        if (!(can_fill_ && along > d * cos_inside_)) {
            double rel = std::fmod(std::atan2(dy, dx) - mid_ + kPi, 2.0 * kPi);
            if (rel < 0.0) rel += 2.0 * kPi;
            angular = std::clamp(d * (half_span_ - std::abs(rel - kPi)) + 0.5, 0.0, 1.0);
        }
        return radial * angular;
    }

    SectorBar bar_;
    BarBox box_;
    double mid_, half_span_, ux_, uy_;
    bool can_skip_ = false, can_fill_ = false, wedge_ = false, has_interior_ = false;
    double cos_outside_ = 0.0, cos_inside_ = 0.0;
    WedgeColumns edges_{}, full_wedge_{};
    double full_in_ = 0.0, full_out_ = 0.0, far2_ = 0.0, near2_ = 0.0;
    OneColourBlender blender_;
};

// The radar style's rings and bars, laid out once a pass.
struct RadarScene {
    Panel panel;
    double outer = 0.0;
    std::array<double, 3> ring_radii{};
    std::vector<SectorBar> bars;
};

RadarScene radar_scene(const AudioOverlay& audio, const Panel& p) {
    RadarScene scene{p, 0.93 * p.R, {p.R / 3.0, 2.0 * p.R / 3.0, p.R}, {}};
    const auto n = std::clamp<std::uint64_t>(audio.slices, 4, 24);
    const auto half = n / 2;
    const auto m = std::clamp<std::uint64_t>(audio.sectorBars, 2, 9);
    const double inner = 0.3 * p.R;
    const double radial_step = (scene.outer - inner) / static_cast<double>(m);
    const double angular_step = kPi / static_cast<double>(half);
    const double tb = std::max(1.5, radial_step * 0.6);
    const double hb = std::max(0.5, tb / 2.0);
    for (const bool right : {false, true}) {
        const auto& levels = right ? audio.frame.right : audio.frame.left;
        for (std::uint64_t i = 0; i < half; ++i) {
            const float v = band_group_value(levels, i, half);
            const double offset = (static_cast<double>(i) + 0.5) * angular_step;
            const double centre = right ? -kPi / 2.0 + offset : -kPi / 2.0 - offset;
            const RgbaColor colour = colour_for(p.base, p.accent, v);
            const float fill = v * static_cast<float>(m);
            for (std::uint64_t b = 0; b < m; ++b) {
                const float f = std::clamp(fill - static_cast<float>(b), 0.0f, 1.0f);
                const std::uint8_t alpha =
                    f > 0.0f ? static_cast<std::uint8_t>(std::clamp(std::roundf(std::max(f, 0.35f) * 255.0f), 0.0f, 255.0f))
                             : 28;
                scene.bars.push_back({p.c, (static_cast<double>(b) + 0.5) * radial_step + inner, hb,
                                      centre - 0.38 * angular_step, centre + 0.38 * angular_step, alpha, colour});
            }
        }
    }
    return scene;
}

// The scene in these rows, each ring drawn by `ring(i)` after its tiles are
// marked, each bar by `bar(i)`, which marks its own; the pieces wholly
// outside the rows are passed over.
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
    const RgbaColor tick = with_alpha(p.base, 128);
    const double c = p.c, outer = scene.outer;
    capsule(rows, tiles, c, c - outer, c, c - p.R, 1.0, tick);
    capsule(rows, tiles, c + outer, c, c + p.R, c, 1.0, tick);
    capsule(rows, tiles, c, c + outer, c, c + p.R, 1.0, tick);
    capsule(rows, tiles, c - outer, c, c - p.R, c, 1.0, tick);
}

// The whole picture at once, through the given pieces.
void draw_radar_style(core::Raster& picture, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p,
                      const RadarPieces& pieces) {
    const RadarScene scene = radar_scene(audio, p);
    std::vector<BarBox> boxes;
    std::vector<RowRange> bar_rows;
    for (const auto& bar : scene.bars) {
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

// A line of dots of one colour and alpha (see for_each_dot).
struct DotLine {
    double x0, y0, x1, y1, radius2;
    RgbaColor colour;
    std::uint8_t alpha;
};

// The bars style's lines in drawing order: the base line, then the bars.
std::vector<DotLine> bars_style_lines(const AudioOverlay& audio, const Panel& p) {
    const double c = p.c;
    std::vector<DotLine> lines{{c - p.R, c, c + p.R, c, 0.25, p.base, 60}};
    const double step = (p.R - 8.0) / 32.0;
    for (std::size_t i = 0; i < 32; ++i) {
        const double offset = (static_cast<double>(i) + 0.5) * step;
        for (const bool right : {false, true}) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 32);
            const double x = right ? c + offset : c - offset;
            lines.push_back({x, c, x, c - static_cast<double>(v) * p.R * 0.82, 1.5625, colour_for(p.base, p.accent, v), 255});
        }
    }
    return lines;
}

// The spectrum style's rays in drawing order.
std::vector<DotLine> spectrum_rays(const AudioOverlay& audio, const Panel& p) {
    std::vector<DotLine> rays;
    const double ri = 0.28 * p.R;
    for (const bool right : {false, true}) {
        for (std::size_t i = 0; i < 12; ++i) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 12);
            const double t = (static_cast<double>(i) + 0.5) / 12.0 * kPi;
            const double angle = right ? -kPi / 2.0 + t : 3.0 * kPi / 2.0 - t;
            const double length = static_cast<double>(v) * 0.68 * p.R + ri;
            const double ca = std::cos(angle), sa = std::sin(angle);
            rays.push_back({p.c + ca * ri, p.c + sa * ri, p.c + ca * length, p.c + sa * length, 2.25,
                            colour_for(p.base, p.accent, v), 255});
        }
    }
    return rays;
}

void draw_lines(const PictureRows& rows, DrawnTiles& tiles, const std::vector<DotLine>& lines) {
    for (const auto& l : lines) dot_line(rows, tiles, l.x0, l.y0, l.x1, l.y1, l.radius2, l.colour, l.alpha);
}

std::array<double, 3> spectrum_ring_radii(const Panel& p) { return {p.R / 3.0, 2.0 * p.R / 3.0, p.R}; }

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

void hard_ring_rows(const PictureRows& rows, double c, double r, RgbaColor base) {
    OneColourBlender blender(base);
    visit_hard_ring(rows, c, r, [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) { blender.blend(rows, x, y, alpha); });
}

// The spectrum style's rings, each drawn by `ring(r)` after its pixels are marked.
template <class DrawRing>
void draw_spectrum_rings(const PictureRows& rows, DrawnTiles& tiles, const Panel& p, DrawRing ring) {
    for (const double r : spectrum_ring_radii(p)) {
        const auto [r_in, r_out] = hard_ring_radii(r);
        const std::int64_t last = rows.width() - 1;
        mark_annulus(rows, tiles, p.c, 0.0, r_in, r_out, 0, last, 0, last);
        ring(r);
    }
}

void draw_direction_arrow(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p) {
    const double dir = std::clamp(static_cast<double>(audio.frame.direction), -1.0, 1.0);
    RgbaColor colour = with_alpha(p.base, 130);
    if (dir < -0.15)
        colour = 0xFF6C5CFFu;
    else if (dir > 0.15)
        colour = with_alpha(p.base, 255);
    const double length = p.R * std::abs(dir) * 0.72;
    if (length > 0.5) capsule(rows, tiles, p.c, p.c, dir > 0.0 ? p.c + length : p.c - length, p.c, 3.0, colour);
}

void draw_centre_dot(const PictureRows& rows, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p) {
    if (!audio.centerDot) return;
    const auto lo = saturate_cast<std::int64_t>(std::ceil(p.c - 3.0)), hi = saturate_cast<std::int64_t>(std::floor(p.c + 3.0));
    rows.mark(tiles, lo, lo, hi, hi);
    for (auto y = std::max(lo, rows.top); y <= std::min(hi, rows.last_row()); ++y)
        for (auto x = lo; x <= hi; ++x) {
            const double dx = static_cast<double>(x) - p.c, dy = static_cast<double>(y) - p.c;
            if (dx * dx + dy * dy <= 9.0 && x >= 0 && x < rows.width()) rows.blend_pixel(x, y, audio.colour);
        }
}

}  // namespace

float band_group_value(std::span<const float> levels, std::size_t k, std::size_t groups) {
    const std::size_t n = levels.size();
    if (n == 0 || groups == 0) return 0.0f;
    const std::size_t from = k * n / groups;
    const std::size_t to = std::min(std::max(from + 1, (k + 1) * n / groups), n);
    float maximum = -80.0f;
    for (std::size_t i = from; i < to; ++i)
        if (levels[i] > maximum) maximum = levels[i];  // NaN never compares greater
    return std::clamp((maximum + 80.0f) / 80.0f, 0.0f, 1.0f);
}

void draw_soft_ring(core::Raster& picture, double c, double r, RgbaColor base) { SoftRing(c, r, base).draw(PictureRows{picture}); }

void draw_hard_ring(core::Raster& picture, double c, double r, RgbaColor base) { hard_ring_rows(PictureRows{picture}, c, r, base); }

void draw_sector_bar(core::Raster& picture, const SectorBar& bar) {
    DrawnTiles unused(picture.width, picture.height);
    PreparedBar(bar).draw(PictureRows{picture}, unused);
}

namespace {

std::uint32_t picture_side(const AudioOverlay& audio) {
    return saturate_cast<std::uint32_t>(std::ceil(std::clamp(audio.size, 64.0, 1024.0))) + 8;
}

Panel panel_of(const AudioOverlay& audio, std::uint32_t side) {
    const double S = std::clamp(audio.size, 64.0, 1024.0);
    return {static_cast<double>(side) / 2.0, S / 2.0, audio.colour & 0x00FFFFFFu, audio.accentColour & 0x00FFFFFFu};
}

// Draws into a picture of picture_side(audio), marking every tile it may touch.
void draw_into(core::Raster& picture, DrawnTiles& tiles, const AudioOverlay& audio, const RadarPieces& pieces) {
    const Panel panel = panel_of(audio, picture.width);
    if (audio.style == 2)
        draw_radar_style(picture, tiles, audio, panel, pieces);
    else if (audio.style == 1)
        draw_lines(PictureRows{picture}, tiles, bars_style_lines(audio, panel));
    else {
        draw_spectrum_rings(PictureRows{picture}, tiles, panel, [&](double r) { pieces.hard_ring(picture, panel.c, r, panel.base); });
        draw_lines(PictureRows{picture}, tiles, spectrum_rays(audio, panel));
    }
    draw_direction_arrow(PictureRows{picture}, tiles, audio, panel);
    draw_centre_dot(PictureRows{picture}, tiles, audio, panel);
}

RadarLook look_of(const AudioOverlay& audio) {
    RadarLook look;
    look.style = audio.style == 1 || audio.style == 2 ? audio.style : 0;
    look.size_bits = std::bit_cast<std::uint64_t>(std::clamp(audio.size, 64.0, 1024.0));
    look.opacity_bits = std::bit_cast<std::uint64_t>(std::clamp(audio.opacity, 0.0, 1.0));
    look.slices = std::clamp<std::uint64_t>(audio.slices, 4, 24) / 2;
    look.sector_bars = std::clamp<std::uint64_t>(audio.sectorBars, 2, 9);
    look.colour = audio.colour;
    look.accent = audio.accentColour & 0x00FFFFFFu;
    look.centre_dot = audio.centerDot;
    return look;
}

void put(std::uint8_t* bgra, std::size_t pixel, std::uint32_t value) { std::memcpy(bgra + pixel * 4, &value, 4); }

// The rows a pass draws whole, band by band: wherever something is drawn
// after the part a frame changes (the arrow and the dot, and the radar's
// ticks), a pixel's blends cannot be taken apart into the still parts and
// the frame's, so there everything is drawn as the rule reads.
std::vector<std::uint8_t> rows_drawn_whole(const RadarLook& look, const Panel& p, std::uint32_t side, bool with_ticks) {
    std::vector<std::uint8_t> whole(side, 0);
    const auto cover = [&](double lo, double hi) {
        const auto from = std::max<std::int64_t>(0, saturate_cast<std::int64_t>(std::floor(lo)) - 1);
        const auto to = std::min<std::int64_t>(side - 1, saturate_cast<std::int64_t>(std::ceil(hi)) + 1);
        if (from > to) return;
        // whole bands of tiles, as the band drawing converts them
        const auto first = (from >> DrawnTiles::kShift) << DrawnTiles::kShift;
        const auto last = std::min<std::int64_t>(side - 1, (((to >> DrawnTiles::kShift) + 1) << DrawnTiles::kShift) - 1);
        std::fill(whole.begin() + first, whole.begin() + last + 1, std::uint8_t{1});
    };
    cover(p.c - 3.0, p.c + 3.0);  // the arrow's box, the dot and the horizontal ticks
    if (look.style == 2 && with_ticks) {
        const double outer = 0.93 * p.R, m = 1.5;  // a tick's half width plus its soft edge
        cover(p.c - p.R - m, p.c - outer + m);
        cover(p.c + outer - m, p.c + p.R + m);
    }
    return whole;
}

// Splits the bars' pixels outside the whole rows into those each bar sets
// alone over clear pixels and those blended layer by layer.
// Gives back how often a bar reaches each pixel outside the whole rows (2: more than once).
std::vector<std::uint8_t> prepare_bar_pixels(RadarCache& cache, const RadarScene& scene, core::Raster& still) {
    const std::uint32_t side = still.width;
    std::vector<PreparedBar> bars(scene.bars.begin(), scene.bars.end());
    cache.bar_rows.clear();
    for (const auto& bar : bars) cache.bar_rows.push_back({bar.box().y_lo, bar.box().y_hi});
    const PictureRows all{still};
    const auto index = [&](std::int64_t x, std::int64_t y) { return static_cast<std::uint32_t>(y * side + x); };
    const auto noop = [](std::int64_t, std::int64_t, std::int64_t) {};
    std::vector<std::uint8_t> reached(std::size_t{side} * side, 0);  // 2: more than once
    const auto reach = [&](std::uint32_t at) { reached[at] = reached[at] == 0 ? 1 : 2; };
    // Each bar visited once: what it reaches is written down, then sorted.
    struct Reach {
        std::uint32_t at, count;
        double cover;  // 1 for a run of full coverage
    };
    std::vector<Reach> reaches;
    std::vector<std::size_t> first_reach;
    for (const auto& bar : bars) {
        first_reach.push_back(reaches.size());
        bar.visit(
            all, noop,
            [&](std::int64_t from, std::int64_t to, std::int64_t y) {
                if (cache.whole_row[y]) return;
                for (auto x = from; x <= to; ++x) reach(index(x, y));
                reaches.push_back({index(from, y), static_cast<std::uint32_t>(to - from + 1), 1.0});
            },
            [&](std::int64_t x, std::int64_t y, double cover) {
                if (cache.whole_row[y]) return;
                reach(index(x, y));
                reaches.push_back({index(x, y), 1, cover});
            });
    }
    first_reach.push_back(reaches.size());
    const auto alone = [&](std::uint32_t at) { return reached[at] == 1 && still.pixels[std::size_t{at} * 4 + 3] == 0; };
    struct Layer {
        std::uint32_t at, bar;
        double cover;
    };
    std::vector<Layer> layers;
    cache.bars.assign(bars.size(), {});
    for (std::uint32_t b = 0; b < bars.size(); ++b) {
        BarPixels& out = cache.bars[b];
        const auto full = [&](std::uint32_t at, std::uint32_t count) {
            if (!out.runs.empty() && out.runs[out.runs.size() - 2] + out.runs.back() == at)
                out.runs.back() += count;
            else
                out.runs.insert(out.runs.end(), {at, count});
        };
        for (std::size_t r = first_reach[b]; r < first_reach[b + 1]; ++r) {
            const Reach& reach_of = reaches[r];
            if (reach_of.cover == 1.0) {
                // the longest stretches set alone, in one go
                std::uint32_t at = reach_of.at;
                const std::uint32_t end = reach_of.at + reach_of.count;
                while (at < end) {
                    std::uint32_t stretch = at;
                    while (stretch < end && alone(stretch)) ++stretch;
                    if (stretch > at) full(at, stretch - at);
                    if (stretch < end) layers.push_back({stretch, b, 1.0}), ++stretch;
                    at = stretch;
                }
            } else if (!alone(reach_of.at)) {
                layers.push_back({reach_of.at, b, reach_of.cover});
            } else {
                out.partial_at.push_back(reach_of.at);
                out.partial_cover.push_back(reach_of.cover);
            }
        }
    }
    // Stable: a pixel's layers stay in the bars' drawing order.
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.at < b.at; });
    cache.layered.clear();
    cache.layers.clear();
    for (const auto& layer : layers) {
        if (cache.layered.empty() || cache.layered.back().at != layer.at) {
            RgbaColor under;
            std::memcpy(&under, still.pixels.data() + std::size_t{layer.at} * 4, 4);
            cache.layered.push_back({layer.at, under, static_cast<std::uint32_t>(cache.layers.size()), 0});
        }
        ++cache.layered.back().layers;
        cache.layers.push_back({layer.bar, layer.cover});
    }
    return reached;
}

// The ticks pointing up and down, as draw_radar_scene draws them.
std::array<std::array<double, 4>, 2> upright_ticks(const Panel& p, double outer) {
    return {{{p.c, p.c - outer, p.c, p.c - p.R}, {p.c, p.c + outer, p.c, p.c + p.R}}};
}

// Whether a bar reaches any pixel an upright tick may blend (outside the whole rows).
bool ticks_meet_bars(const Panel& p, double outer, std::uint32_t side, const std::vector<std::uint8_t>& reached) {
    for (const auto& [x0, y0, x1, y1] : upright_ticks(p, outer)) {
        const double m = 1.5;  // as capsule works it out for thickness 1
        const auto col_lo = std::max<std::int64_t>(0, saturate_cast<std::int64_t>(std::floor(std::min(x0, x1) - m)));
        const auto col_hi = std::min<std::int64_t>(side - 1, saturate_cast<std::int64_t>(std::ceil(std::max(x0, x1) + m)));
        const auto row_lo = std::max<std::int64_t>(0, saturate_cast<std::int64_t>(std::floor(std::min(y0, y1) - m)));
        const auto row_hi = std::min<std::int64_t>(side - 1, saturate_cast<std::int64_t>(std::ceil(std::max(y0, y1) + m)));
        for (auto y = row_lo; y <= row_hi; ++y)
            for (auto x = col_lo; x <= col_hi; ++x)
                if (reached[static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x)] != 0) return true;
    }
    return false;
}

void prepare_whole_rows(RadarCache& cache, const AudioOverlay& audio, const Panel& panel);

// Where each part lies depends on these alone: a look that changes only
// colours or opacity keeps the layout, the bars' pixel lists and the window's
// bytes outside the still parts.
bool same_layout(const RadarLook& a, const RadarLook& b) {
    return a.style == b.style && a.size_bits == b.size_bits && a.slices == b.slices && a.sector_bars == b.sector_bars;
}

// Visits each run of marked tiles along one row of tiles as the pixel box
// [x0, x1) x [y0, y1).
template <class Visit>
void for_each_marked_run(const DrawnTiles& tiles, std::size_t tile_row, Visit visit) {
    constexpr std::size_t kTile = std::size_t{1} << DrawnTiles::kShift;
    const std::size_t y0 = tile_row * kTile, y1 = std::min<std::size_t>(y0 + kTile, tiles.height());
    for (std::size_t column = 0; column < tiles.columns();) {
        if (!tiles.marked(column, tile_row)) {
            ++column;
            continue;
        }
        std::size_t end = column + 1;
        while (end < tiles.columns() && tiles.marked(end, tile_row)) ++end;
        visit(column * kTile, std::min<std::size_t>(end * kTile, tiles.width()), y0, y1);
        column = end;
    }
}

// A new look: the still parts drawn and converted, the window set to them.
// Only the runs the still parts reach are converted and cleared: the rest of
// the picture is clear, and the window's bytes there are left to what each
// pass puts back or sets anew.
void prepare_look(RadarBuffers& buffers, const AudioOverlay& audio, const RadarLook& look) {
    RadarCache& cache = buffers.cache;
    const std::uint32_t side = picture_side(audio);
    const std::size_t bytes = std::size_t{side} * side * 4;
    const Panel panel = panel_of(audio, side);
    const bool recolour = cache.valid && same_layout(cache.look, look) && buffers.bgra.size() == bytes;
    // what is kept by colour was worked out at the old opacity
    if (!cache.valid || cache.look.opacity_bits != look.opacity_bits) cache.on_clear.clear();
    cache.valid = false;
    cache.look = look;
    cache.writer = core::PremultipliedBgraWriter(std::clamp(audio.opacity, 0.0, 1.0));
    core::Raster& still = cache.picture;  // all zero between looks
    if (still.width != side || still.pixels.size() != bytes) still = {std::vector<std::uint8_t>(bytes, 0), side, side};
    if (!recolour) {
        cache.whole_row = rows_drawn_whole(look, panel, side, false);
        cache.row_nearest.assign(side, std::numeric_limits<double>::infinity());
        cache.stamped.clear();
        cache.bars.clear();
        cache.bar_rows.clear();
        cache.layered.clear();
        cache.layers.clear();
        cache.ticks_whole = false;
        cache.still.assign(bytes, 0);
        buffers.bgra.assign(bytes, 0);
        buffers.drawn = DrawnTiles(side, side);
        buffers.band = {std::vector<std::uint8_t>(std::size_t{side} * (1u << DrawnTiles::kShift) * 4, 0), side,
                        1u << DrawnTiles::kShift};
        // Neighbouring lines a few pixels apart at their closest, beyond their
        // reach (radius 1.5 at most) and the slack of what each keeps.
        cache.lines_apart = false;
        if (look.style == 1)
            cache.lines_apart = (panel.R - 8.0) / 32.0 > 6.0;
        else if (look.style == 0)
            cache.lines_apart = 2.0 * 0.28 * panel.R * std::sin(kPi / 24.0) > 8.0;
    }
    // Where the still parts lie is worked out once per layout: the runs of
    // pixels they may reach, as for_each_annulus_run and capsule find them,
    // and the rings' blends in drawing order, replayed in each new colour.
    auto& runs = cache.still_runs;
    auto& ring_blends = cache.ring_blends;
    const auto add_run = [&](std::int64_t from, std::int64_t to, std::int64_t y, double = 0.0) { runs.push_back({y, from, to}); };
    const auto add_box = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        x0 = std::max<std::int64_t>(x0, 0), x1 = std::min<std::int64_t>(x1, side - 1);
        for (auto y = std::max<std::int64_t>(y0, 0); y <= std::min<std::int64_t>(y1, side - 1) && x0 <= x1; ++y) add_run(x0, x1, y);
    };
    const auto add_blend = [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) {
        if (alpha != 0 && x >= 0 && y >= 0 && x < side && y < side)
            ring_blends.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), alpha});
    };
    const PictureRows all{still};
    if (!recolour) {
        runs.clear();
        ring_blends.clear();
        if (look.style == 2) {
            for (const double r : radar_scene(audio, panel).ring_radii) {
                const auto [lo, hi] = soft_ring_box(panel.c, r);
                for_each_annulus_run(all, panel.c, 0.5, r - 2.0, r + 2.0, lo, hi, lo, hi, add_run);
                SoftRing(panel.c, r, panel.base).visit(all, add_blend);
            }
        } else if (look.style == 0) {
            for (const double r : spectrum_ring_radii(panel)) {
                const auto [r_in, r_out] = hard_ring_radii(r);
                for_each_annulus_run(all, panel.c, 0.0, r_in, r_out, 0, side - 1, 0, side - 1, add_run);
                visit_hard_ring(all, panel.c, r, add_blend);
            }
        }
    }
    OneColourBlender ring_blender(panel.base);
    for (const auto& [x, y, alpha] : ring_blends) ring_blender.blend(all, x, y, alpha);
    if (look.style == 2) {
        const RadarScene scene = radar_scene(audio, panel);
        if (recolour) {
            for (auto& pixel : cache.layered) std::memcpy(&pixel.under, still.pixels.data() + std::size_t{pixel.at} * 4, 4);
        } else if (ticks_meet_bars(panel, scene.outer, side, prepare_bar_pixels(cache, scene, still))) {
            // The upright ticks are drawn after the bars: where no bar reaches
            // them they are still parts too, else their rows are drawn whole.
            cache.whole_row = rows_drawn_whole(look, panel, side, true);
            cache.ticks_whole = true;
            prepare_bar_pixels(cache, scene, still);
        }
        if (!cache.ticks_whole) {
            DrawnTiles unused(side, side);
            for (const auto& [x0, y0, x1, y1] : upright_ticks(panel, scene.outer)) {
                const double m = 1.5;  // as capsule works it out for thickness 1
                if (!recolour)
                    add_box(floor_to_int(std::min(x0, x1) - m), floor_to_int(std::min(y0, y1) - m),
                            ceil_to_int(std::max(x0, x1) + m), ceil_to_int(std::max(y0, y1) + m));
                capsule(all, unused, x0, y0, x1, y1, 1.0, with_alpha(panel.base, 128));
            }
        }
    } else if (look.style == 1) {
        DrawnTiles marks(side, side);
        draw_lines(all, marks, {bars_style_lines(audio, panel).front()});
        if (!recolour)
            for (std::size_t tile_row = 0; tile_row < marks.rows(); ++tile_row)
                for_each_marked_run(marks, tile_row, [&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
                    add_box(static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0), static_cast<std::int64_t>(x1) - 1,
                            static_cast<std::int64_t>(y1) - 1);
                });
    }
    // Converted pixel by pixel through the few values remembered: the still
    // parts have few distinct ones, and a call a run cost more than the run.
    std::uint8_t* const bgra = buffers.bgra.data();
    constexpr std::size_t kKept = 256;
    std::array<std::uint32_t, kKept> kept_key, kept_bgra;
    std::array<bool, kKept> kept{};
    const auto converted = [&](std::uint32_t straight) {
        const std::size_t slot = (straight * 0x9E3779B9u) >> 24;
        if (!kept[slot] || kept_key[slot] != straight) {
            std::uint8_t in[4], out[4];
            std::memcpy(in, &straight, 4);
            cache.writer.write(in, out);
            kept[slot] = true;
            kept_key[slot] = straight;
            std::memcpy(&kept_bgra[slot], out, 4);
        }
        return kept_bgra[slot];
    };
    std::uint32_t seen = 0;
    for (const auto& [y, from, to] : runs) {
        // the whole rows start from their own still parts each pass
        if (cache.whole_row[y]) continue;
        for (auto at = static_cast<std::size_t>(y * side + from); at <= static_cast<std::size_t>(y * side + to); ++at) {
            std::uint32_t straight;
            std::memcpy(&straight, still.pixels.data() + at * 4, 4);
            const std::uint32_t value = converted(straight);
            put(cache.still.data(), at, value);
            put(bgra, at, value);
            seen |= value;
        }
    }
    cache.still_clear = seen == 0;
    // runs may overlap: cleared once all are converted
    for (const auto& [y, from, to] : runs)
        std::memset(still.pixels.data() + static_cast<std::size_t>(y * side + from) * 4, 0, static_cast<std::size_t>(to - from + 1) * 4);
    prepare_whole_rows(cache, audio, panel);
    cache.valid = true;
}

// The radar style outside the whole rows: each bar's pixels set straight
// in the window's bytes.
void draw_bars_over_still(RadarCache& cache, const RadarScene& scene, std::uint8_t* bgra) {
    const auto& writer = cache.writer;
    for (std::size_t b = 0; b < cache.bars.size(); ++b) {
        const SectorBar& bar = scene.bars[b];
        OnClearBgra& on_clear = cache.on_clear_for(bar.colour);
        const BarPixels& pixels = cache.bars[b];
        const std::uint32_t full = on_clear.at(bar.alpha, writer);
        // Locals: the window's bytes could alias the lists for all the compiler knows.
        const std::uint32_t* runs = pixels.runs.data();
        const std::size_t run_values = pixels.runs.size();
        for (std::size_t r = 0; r < run_values; r += 2) {
            core::fill_pixels(bgra + std::size_t{runs[r]} * 4, runs[r + 1], full);
        }
        const double alpha = static_cast<double>(bar.alpha);
        const std::uint32_t* partial_at = pixels.partial_at.data();
        const double* partial_cover = pixels.partial_cover.data();
        const std::size_t partials = pixels.partial_at.size();
        for (std::size_t i = 0; i < partials; ++i) {
            const std::uint8_t a = alpha_of(partial_cover[i] * alpha);
            put(bgra, partial_at[i], a != 0 ? on_clear.at(a, writer) : 0u);
        }
    }
    core::Raster one{std::vector<std::uint8_t>(4, 0), 1, 1};
    // Most such pixels are one bar over a ring pixel, and a ring has few alphas.
    constexpr std::size_t kKept = 512;
    std::array<std::uint64_t, kKept> kept_key;
    std::array<std::uint32_t, kKept> kept_bgra;
    std::array<bool, kKept> kept{};
    for (const auto& pixel : cache.layered) {
        if (pixel.layers == 1) {
            const SectorBar& bar = scene.bars[cache.layers[pixel.first_layer].bar];
            const std::uint8_t a = alpha_of(cache.layers[pixel.first_layer].cover * static_cast<double>(bar.alpha));
            const std::uint64_t key = (std::uint64_t{pixel.under} << 32) | with_alpha(bar.colour, a);
            const std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 55;
            if (kept[slot] && kept_key[slot] == key) {
                put(bgra, pixel.at, kept_bgra[slot]);
                continue;
            }
            std::memcpy(one.pixels.data(), &pixel.under, 4);
            if (a != 0) core::blend_pixel(one, 0, 0, with_alpha(bar.colour, a));
            writer.write(one.pixels, std::span(bgra + std::size_t{pixel.at} * 4, 4));
            kept[slot] = true;
            kept_key[slot] = key;
            std::memcpy(&kept_bgra[slot], bgra + std::size_t{pixel.at} * 4, 4);
            continue;
        }
        std::memcpy(one.pixels.data(), &pixel.under, 4);
        for (std::uint32_t l = pixel.first_layer; l < pixel.first_layer + pixel.layers; ++l) {
            const SectorBar& bar = scene.bars[cache.layers[l].bar];
            const std::uint8_t a = alpha_of(cache.layers[l].cover * static_cast<double>(bar.alpha));
            if (a != 0) core::blend_pixel(one, 0, 0, with_alpha(bar.colour, a));
        }
        writer.write(one.pixels, std::span(bgra + std::size_t{pixel.at} * 4, 4));
    }
}

// An upright line's pixels outside the whole rows, as for_each_dot_run finds
// them, passed to `fill` row by row. All its points share one column, so a
// pixel is within reach of some point exactly when it is within reach of
// the point nearest its row: a row is worked out once, not once a point.
template <class Fill>
StampedBox stamp_upright_line(RadarCache& cache, const DotLine& line, Fill fill) {
    const auto side = static_cast<std::int64_t>(cache.whole_row.size());
    const double n = std::ceil(std::max(std::abs(line.x1 - line.x0), std::abs(line.y1 - line.y0))) + 1.0;
    const double radius = std::sqrt(line.radius2);
    const auto steps = saturate_cast<std::int64_t>(n);
    const double px = line.x0 + 0.0 * (line.x1 - line.x0);
    auto& nearest = cache.row_nearest;
    const auto left = std::max<std::int64_t>(saturate_cast<std::int64_t>(std::ceil(px - radius)), 0);
    const auto right = std::min<std::int64_t>(saturate_cast<std::int64_t>(std::floor(px + radius)), side - 1);
    // Points lie less than a row apart, so a row between the ends has one
    // within half a row: its squared distance is below 0.2501, and a column
    // within reach at that distance, or beyond reach at none, is so in every
    // such row. When each column is one or the other, those rows are one
    // run and only the points near the ends are looked at.
    const double py_first = line.y0, py_last = line.y0 + 1.0 * (line.y1 - line.y0);
    const std::int64_t inner_lo = ceil_to_int(std::min(py_first, py_last)) + 1, inner_hi = floor_to_int(std::max(py_first, py_last)) - 1;
    std::int64_t run_lo = right + 1, run_hi = left - 1;
    bool settled = inner_lo <= inner_hi;
    for (auto x = left; x <= right && settled; ++x) {
        const double dx = static_cast<double>(x) - px;
        if (dx * dx + 0.2501 <= line.radius2)
            run_lo = std::min(run_lo, x), run_hi = std::max(run_hi, x);
        else if (!(dx * dx > line.radius2))
            settled = false;
    }
    std::int64_t near_end = steps, far_end = 0;  // points [0, near_end] and [far_end, steps]
    if (settled) {
        const double per_row = static_cast<double>(steps) / std::abs(line.y1 - line.y0);
        const double reach = (radius + 3.0) * per_row + 2.0;
        if (std::isfinite(reach) && reach < static_cast<double>(steps) / 2.0) {
            near_end = static_cast<std::int64_t>(reach);
            far_end = steps - near_end;
        }
    }
    std::int64_t first = side, last = -1;
    const auto near_point = [&](std::int64_t k) {
        const double t = static_cast<double>(k) / n;
        const double py = line.y0 + t * (line.y1 - line.y0);
        const auto top = std::max<std::int64_t>(ceil_to_int(py - radius), 0);
        const auto bottom = std::min<std::int64_t>(floor_to_int(py + radius), side - 1);
        for (auto y = top; y <= bottom; ++y) {
            const double dy = static_cast<double>(y) - py;
            nearest[y] = std::min(nearest[y], dy * dy);
        }
        if (top <= bottom) first = std::min(first, top), last = std::max(last, bottom);
    };
    for (std::int64_t k = 0; k <= near_end; ++k) near_point(k);
    for (std::int64_t k = std::max(far_end, near_end + 1); k <= steps; ++k) near_point(k);
    if (near_end < far_end) {
        first = std::min(first, std::max<std::int64_t>(inner_lo, 0));
        last = std::max(last, std::min<std::int64_t>(inner_hi, side - 1));
    }
    for (auto y = first; y <= last; ++y) {
        const double dy2 = nearest[y];
        nearest[y] = std::numeric_limits<double>::infinity();
        if (cache.whole_row[y]) continue;
        if (settled && inner_lo <= y && y <= inner_hi) {
            fill(y, run_lo, run_hi);
            continue;
        }
        const auto [from, to] = run_within_reach(left, right, px, dy2, line.radius2);
        fill(y, from, to);
    }
    return {left, right, first, last};
}

// A slanted line's pixels outside the whole rows, the same ones
// for_each_dot_run finds, passed to `fill` a row at a time. A pixel whose
// distance from the line and whose place along it leave it well within reach
// of the nearest point is within reach, so each row's middle is one run; only
// the few pixels around it are tried against the points near them.
template <class Fill>
void stamp_slanted_line(RadarCache& cache, const DotLine& line, std::vector<StampedBox>& stamped, Fill fill) {
    const auto side = static_cast<std::int64_t>(cache.whole_row.size());
    const double n = std::ceil(std::max(std::abs(line.x1 - line.x0), std::abs(line.y1 - line.y0))) + 1.0;
    const double radius = std::sqrt(line.radius2);
    const auto steps = saturate_cast<std::int64_t>(n);
    const double ex = line.x1 - line.x0, ey = line.y1 - line.y0;
    const double length = std::hypot(ex, ey);
    auto& xs = cache.point_x;
    auto& ys = cache.point_y;
    xs.resize(static_cast<std::size_t>(steps) + 1);
    ys.resize(static_cast<std::size_t>(steps) + 1);
    for (std::int64_t k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / n;
        xs[k] = line.x0 + t * (line.x1 - line.x0);
        ys[k] = line.y0 + t * (line.y1 - line.y0);
    }
    const double ux = ex / length, uy = ey / length;
    // Bounds with a margin to spare need no exact division.
    const double per_ux = 1.0 / ux, per_uy = std::abs(uy) > 1e-12 ? 1.0 / uy : 0.0;
    const double spacing = length / n;  // between neighbouring points along the line
    const double per_spacing = n / length;
    // Within this distance of the line and between its ends, the nearest
    // point is at most half a spacing along: a squared distance 0.01 inside
    // the reach, far beyond any rounding.
    const double inner2 = line.radius2 - spacing * spacing / 4.0 - 0.01;
    const double inner = inner2 > 0.0 ? std::sqrt(inner2) : -1.0;
    const double outer = radius + 0.01;
    // The columns of a row within `across` of the line and between `along_lo`
    // and `along_hi` along it, in real coordinates; lo > hi when none. `dy`
    // is the row's offset from the line's start.
    const bool level = !(std::abs(uy) > 1e-12);
    const auto columns = [&](double dy, double across, double along_lo, double along_hi) {
        double lo = -1e300, hi = 1e300;
        // across: (x - x0) * uy - dy * ux within [-across, across]
        if (!level) {
            const double a = (dy * ux - across) * per_uy, b = (dy * ux + across) * per_uy;
            lo = std::min(a, b), hi = std::max(a, b);
        } else if (std::abs(dy * ux) > across) {
            return std::pair{1.0, 0.0};
        }
        // along: (x - x0) * ux + dy * uy within [along_lo, along_hi]; the line is not upright
        const double a = (along_lo - dy * uy) * per_ux, b = (along_hi - dy * uy) * per_ux;
        lo = std::max(lo, std::min(a, b)), hi = std::min(hi, std::max(a, b));
        return std::pair{lo + line.x0, hi + line.x0};
    };
    // Exactly as for_each_dot_run and run_within_reach decide it.
    const auto reached = [&](std::int64_t x, std::int64_t y) {
        const double fx = static_cast<double>(x), fy = static_cast<double>(y);
        // A point within reach lies at most sqrt(reach^2 - across^2) along
        // from the pixel; 0.01 more covers rounding.
        const double across = (fx - line.x0) * uy - (fy - line.y0) * ux;
        const double room2 = line.radius2 - across * across + 0.01;
        if (room2 < 0.0) return false;
        const double room = std::sqrt(room2) + 0.01;
        const double along = (fx - line.x0) * ux + (fy - line.y0) * uy;
        const auto k_lo = std::max<std::int64_t>(0, floor_to_int((along - room) * per_spacing));
        const auto k_hi = std::min<std::int64_t>(steps, ceil_to_int((along + room) * per_spacing));
        for (auto k = k_lo; k <= k_hi; ++k) {
            const double px = xs[k], py = ys[k];
            if (!(py - radius <= fy && fy <= py + radius && px - radius <= fx && fx <= px + radius)) continue;
            const double dx = fx - px, dy = fy - py;
            const double dy2 = dy * dy;
            if (dx * dx + dy2 <= line.radius2) return true;
        }
        return false;
    };
    const auto clamp_column = [&](double x) { return std::clamp(x, -2.0, static_cast<double>(side) + 1.0); };
    const auto y_first = std::max<std::int64_t>(0, floor_to_int(std::min(line.y0, line.y1) - radius) - 1);
    const auto y_last = std::min<std::int64_t>(side - 1, ceil_to_int(std::max(line.y0, line.y1) + radius) + 1);
    // written by index: a push_back a row cost as much as the row itself
    std::size_t boxes = stamped.size();
    stamped.resize(boxes + static_cast<std::size_t>(std::max<std::int64_t>(0, y_last - y_first + 1)));
    for (auto y = y_first; y <= y_last; ++y) {
        if (cache.whole_row[y]) continue;
        const double dy = static_cast<double>(y) - line.y0;
        const auto [out_lo, out_hi] = columns(dy, outer, -outer, length + outer);
        if (out_lo > out_hi) continue;
        // the outer bounds have a margin to spare: a column beyond them is out of reach
        const auto from = std::max<std::int64_t>(0, ceil_to_int(clamp_column(out_lo)));
        const auto to = std::min<std::int64_t>(side - 1, floor_to_int(clamp_column(out_hi)));
        std::int64_t in_from = to + 1, in_to = to;  // the sure middle; none: all tried
        if (inner > 0.0) {
            const auto [in_lo, in_hi] = columns(dy, inner, 0.0, length);
            if (in_lo <= in_hi) {
                const auto a = std::max(from, ceil_to_int(clamp_column(in_lo)));
                const auto b = std::min(to, floor_to_int(clamp_column(in_hi)));
                if (a <= b) in_from = a, in_to = b;
            }
        }
        std::int64_t lo = -1, hi = -1;
        for (auto x = from; x < in_from; ++x)
            if (reached(x, y)) {
                fill(y, x, x);
                if (lo < 0) lo = x;
                hi = x;
            }
        if (in_from <= in_to) {
            fill(y, in_from, in_to);
            if (lo < 0) lo = in_from;
            hi = in_to;
        }
        for (auto x = in_to + 1; x <= to; ++x)
            if (reached(x, y)) {
                fill(y, x, x);
                if (lo < 0) lo = x;
                hi = x;
            }
        if (lo >= 0) stamped[boxes++] = {lo, hi, y, y};
    }
    stamped.resize(boxes);
}

// The bars and spectrum styles outside the whole rows: the last pass's
// lines put back to the still parts, then this pass's set over them. Every
// such line is opaque, and an opaque blend leaves its own colour whatever lay below.
void draw_lines_over_still(RadarCache& cache, const std::vector<DotLine>& lines, std::uint8_t* bgra) {
    const auto side = static_cast<std::int64_t>(cache.whole_row.size());
    const auto put_back = [&](const std::vector<StampedBox>& boxes) {
        for (const auto& box : boxes)
            for (auto y = box.y0; y <= box.y1; ++y) {
                if (cache.whole_row[y]) continue;
                const auto at = static_cast<std::size_t>(y * side + box.x0) * 4;
                const auto bytes = static_cast<std::size_t>(box.x1 - box.x0 + 1) * 4;
                if (cache.still_clear) {
                    for (std::size_t i = 0; i < bytes; i += 4) std::memset(bgra + at + i, 0, 4);
                } else {
                    for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(bgra + at + i, cache.still.data() + at + i, 4);
                }
            }
    };
    cache.stamped.resize(lines.size());
    // Lines that can never share a pixel are put back and set anew one by
    // one, while their rows are still in the cache; others all put back first.
    if (!cache.lines_apart)
        for (const auto& boxes : cache.stamped) put_back(boxes);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const DotLine& line = lines[l];
        std::vector<StampedBox>& stamped = cache.stamped[l];
        if (cache.lines_apart) put_back(stamped);
        stamped.clear();
        const std::uint32_t colour = cache.on_clear_for(line.colour).at(255, cache.writer);
        const auto fill = [&](std::int64_t y, std::int64_t from, std::int64_t to) {
            std::uint8_t* p = bgra + static_cast<std::size_t>(y * side + from) * 4;
            for (auto x = from; x <= to; ++x, p += 4) std::memcpy(p, &colour, 4);
        };
        if (line.x0 == line.x1) {
            stamped.push_back(stamp_upright_line(cache, line, fill));
            continue;
        }
        stamp_slanted_line(cache, line, stamped, fill);
    }
}

// The whole rows, each band drawn as the rule reads into a small buffer
// that stays in the cache, converted into the window's bytes and cleared.
// What comes first in the whole rows and no frame changes (the guide
// rings, the bars style's base line): drawn once per look, band by band,
// with the tiles it marks.
void prepare_whole_rows(RadarCache& cache, const AudioOverlay& audio, const Panel& panel) {
    const auto side = static_cast<std::uint32_t>(cache.whole_row.size());
    constexpr std::uint32_t kBand = 1u << DrawnTiles::kShift;
    cache.whole_marks = DrawnTiles(side, side);
    cache.whole_still.clear();
    std::vector<RowRange> no_bars;
    for (std::size_t tile_row = 0; tile_row < cache.whole_marks.rows(); ++tile_row) {
        const std::int64_t top = static_cast<std::int64_t>(tile_row) * kBand;
        if (!cache.whole_row[static_cast<std::size_t>(top)]) continue;
        const std::uint32_t height = std::min<std::uint32_t>(kBand, side - static_cast<std::uint32_t>(top));
        core::Raster band{std::vector<std::uint8_t>(std::size_t{side} * height * 4, 0), side, height};
        const PictureRows rows{band, top};
        if (cache.look.style == 2) {
            const RadarScene scene = radar_scene(audio, panel);
            std::vector<SoftRing> rings;
            for (const double r : scene.ring_radii) rings.emplace_back(panel.c, r, panel.base);
            const auto& p = scene.panel;
            for (std::size_t i = 0; i < scene.ring_radii.size(); ++i) {
                const auto [lo, hi] = soft_ring_box(p.c, scene.ring_radii[i]);
                if (hi < rows.top || lo > rows.last_row()) continue;
                mark_annulus(rows, cache.whole_marks, p.c, 0.5, scene.ring_radii[i] - 2.0, scene.ring_radii[i] + 2.0, lo, hi, lo, hi);
                rings[i].draw(rows);
            }
        } else if (cache.look.style == 1) {
            draw_lines(rows, cache.whole_marks, {bars_style_lines(audio, panel).front()});
        } else {
            draw_spectrum_rings(rows, cache.whole_marks, panel, [&](double r) { hard_ring_rows(rows, panel.c, r, panel.base); });
        }
        cache.whole_still.insert(cache.whole_still.end(), band.pixels.begin(), band.pixels.end());
    }
}

// The whole rows, each band started from its still parts and drawn on as
// the rule reads, in a small buffer that stays in the cache, then converted
// into the window's bytes.
void draw_whole_rows(RadarBuffers& buffers, const AudioOverlay& audio, const Panel& panel, const RadarScene* scene,
                     const std::vector<DotLine>& lines) {
    const RadarCache& cache = buffers.cache;
    const auto side = static_cast<std::uint32_t>(cache.whole_row.size());
    constexpr std::uint32_t kBand = 1u << DrawnTiles::kShift;
    DrawnTiles drawn = cache.whole_marks;
    // Only the few bars that reach these rows are prepared.
    std::vector<std::optional<PreparedBar>> bars;
    if (scene) bars.resize(scene->bars.size());
    std::size_t still_at = 0;
    for (std::size_t tile_row = 0; tile_row < drawn.rows(); ++tile_row) {
        const std::int64_t top = static_cast<std::int64_t>(tile_row) * kBand;
        if (!cache.whole_row[static_cast<std::size_t>(top)]) continue;
        buffers.band.height = std::min<std::uint32_t>(kBand, side - static_cast<std::uint32_t>(top));
        const std::size_t bytes = std::size_t{side} * buffers.band.height * 4;
        std::memcpy(buffers.band.pixels.data(), cache.whole_still.data() + still_at, bytes);
        still_at += bytes;
        const PictureRows rows{buffers.band, top};
        if (scene) {
            draw_radar_scene(
                rows, drawn, *scene, cache.bar_rows, [](std::size_t) {},
                [&](std::size_t i) {
                    if (!bars[i]) bars[i].emplace(scene->bars[i]);
                    bars[i]->draw(rows, drawn);
                },
                false);
        } else {
            // the bars style's base line is among the still parts
            draw_lines(rows, drawn, std::vector<DotLine>(lines.begin() + (cache.look.style == 1 ? 1 : 0), lines.end()));
        }
        draw_direction_arrow(rows, drawn, audio, panel);
        draw_centre_dot(rows, drawn, audio, panel);
        convert_drawn_band(buffers.band, tile_row, drawn, buffers.drawn, cache.writer, buffers.bgra);
    }
    buffers.drawn = std::move(drawn);
}

}  // namespace

core::Raster draw_audio_picture(const AudioOverlay& audio, const RadarPieces& pieces) {
    const std::uint32_t W = picture_side(audio);
    core::Raster picture{std::vector<std::uint8_t>(std::size_t{W} * W * 4, 0), W, W};
    DrawnTiles tiles(W, W);
    draw_into(picture, tiles, audio, pieces);
    return picture;
}

void render_audio_radar(LayeredWindowPort& window, const AudioOverlay& audio, ScreenSize screen, RadarBuffers& buffers) {
    if (!audio.visible) {
        window.hide();
        return;
    }
    const std::uint32_t W = picture_side(audio);
    if (const RadarLook look = look_of(audio); !buffers.cache.valid || buffers.cache.look != look) prepare_look(buffers, audio, look);
    const Panel panel = panel_of(audio, W);
    if (buffers.cache.look.style == 2) {
        const RadarScene scene = radar_scene(audio, panel);
        draw_bars_over_still(buffers.cache, scene, buffers.bgra.data());
        draw_whole_rows(buffers, audio, panel, &scene, {});
    } else {
        std::vector<DotLine> lines = buffers.cache.look.style == 1 ? bars_style_lines(audio, panel) : spectrum_rays(audio, panel);
        // the bars style's base line is one of the still parts
        const auto first_changing = lines.begin() + (buffers.cache.look.style == 1 ? 1 : 0);
        draw_lines_over_still(buffers.cache, std::vector<DotLine>(first_changing, lines.end()), buffers.bgra.data());
        draw_whole_rows(buffers, audio, panel, nullptr, lines);
    }
    const double c = static_cast<double>(W) / 2.0;
    const auto x = round_to<std::int32_t>(static_cast<double>(screen.width) * std::clamp(audio.posX, 0.0, 1.0) - c);
    const auto y = round_to<std::int32_t>(static_cast<double>(screen.height) * std::clamp(audio.posY, 0.0, 1.0) - c);
    if (auto presented = window.present(x, y, W, W, buffers.bgra); !presented)
        pexlor::log::logger("pexlor_overlay")->warn("audio overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
