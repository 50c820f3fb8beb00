#include "overlay/engine/audio_radar.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/common/numeric.hpp"
#include "core/raster/color.hpp"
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
std::uint8_t alpha_of(double value) {
    if (value >= 0.0 && value <= 255.0) {
        const auto whole = static_cast<std::uint32_t>(value);
        return static_cast<std::uint8_t>(whole + (value - static_cast<double>(whole) >= 0.5 ? 1u : 0u));
    }
    return static_cast<std::uint8_t>(std::clamp(round_to<std::int32_t>(value), 0, 255));
}

void blend(core::Raster& picture, std::int64_t x, std::int64_t y, RgbaColor colour, std::uint8_t alpha) {
    if (alpha != 0)
        core::blend_pixel(picture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), with_alpha(colour, alpha));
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

// A line drawn as dots: every pixel whose integer coordinates lie within
// sqrt(radius2) of one of the points is blended, once per point.
void dot_line(core::Raster& picture, DrawnTiles& tiles, double x0, double y0, double x1, double y1, double radius2,
              RgbaColor colour, std::uint8_t alpha) {
    const double n = std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1.0;
    const double radius = std::sqrt(radius2);
    const auto steps = saturate_cast<std::int64_t>(n);
    for (std::int64_t k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / n;
        const double px = x0 + t * (x1 - x0);
        const double py = y0 + t * (y1 - y0);
        const auto top = saturate_cast<std::int64_t>(std::ceil(py - radius)), bottom = saturate_cast<std::int64_t>(std::floor(py + radius));
        const auto left = saturate_cast<std::int64_t>(std::ceil(px - radius)), right = saturate_cast<std::int64_t>(std::floor(px + radius));
        tiles.mark(left, top, right, bottom);
        for (auto y = top; y <= bottom; ++y)
            for (auto x = left; x <= right; ++x) {
                const double dx = static_cast<double>(x) - px, dy = static_cast<double>(y) - py;
                if (dx * dx + dy * dy <= radius2) blend(picture, x, y, colour, alpha);
            }
    }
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
        const auto [lo, hi] = soft_ring_box(c_, r_);
        // Coverage is non-zero only within one pixel of the radius.
        for_each_annulus_pixel(rows, c_, 0.5, r_ - 2.0, r_ + 2.0, lo, hi, lo, hi, [&](std::int64_t x, std::int64_t y, double dy) {
            const double dx = static_cast<double>(x) + 0.5 - c_;
            const double coverage = std::clamp(1.0 - std::abs(std::sqrt(dx * dx + dy * dy) - r_), 0.0, 1.0);
            if (coverage > 0.0) blender_.blend(rows, x, y, alpha_of(coverage * 44.0));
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

    // Marks the runs it visits: every pixel it can change lies in one.
    void draw(const PictureRows& rows, DrawnTiles& tiles) {
        const double c = bar_.c;
        const auto clip = [&](double dy, std::int64_t& lo, std::int64_t& hi) {
            if (wedge_) edges_(dy, lo, hi);
        };
        for_each_annulus_run(
            rows, c, 0.5, box_.r_in, box_.r_out, box_.x_lo, box_.x_hi, box_.y_lo, box_.y_hi,
            [&](std::int64_t from, std::int64_t to, std::int64_t y, double dy) {
                tiles.mark_run(from, to, y);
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
                    for (; x < run_from; ++x) exact(rows, x, y, dy);
                    blender_.blend_run(rows, run_from, run_to, y, bar_.alpha);
                    x = run_to + 1;
                }
                for (; x <= to; ++x) exact(rows, x, y, dy);
            },
            clip);
    }

private:
    void exact(const PictureRows& rows, std::int64_t x, std::int64_t y, double dy) {
        const double dx = static_cast<double>(x) + 0.5 - bar_.c;
        const double d2 = dx * dx + dy * dy;
        if (d2 > far2_ || d2 < near2_) return;
        const double d = std::sqrt(d2);
        const double radial = std::clamp(bar_.hb + 0.5 - std::abs(d - bar_.rb), 0.0, 1.0);
        if (!(radial > 0.0)) return;
        const double along = dx * ux_ + dy * uy_;
        double angular = 1.0;
        if (can_skip_ && along < d * cos_outside_) return;
        if (!(can_fill_ && along > d * cos_inside_)) {
            double rel = std::fmod(std::atan2(dy, dx) - mid_ + kPi, 2.0 * kPi);
            if (rel < 0.0) rel += 2.0 * kPi;
            angular = std::clamp(d * (half_span_ - std::abs(rel - kPi)) + 0.5, 0.0, 1.0);
        }
        blender_.blend(rows, x, y, alpha_of(radial * angular * static_cast<double>(bar_.alpha)));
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
                      const std::vector<BarBox>& boxes, DrawRing ring, DrawBar bar) {
    const Panel& p = scene.panel;
    const auto outside = [&](std::int64_t lo, std::int64_t hi) { return hi < rows.top || lo > rows.last_row(); };
    for (std::size_t i = 0; i < scene.ring_radii.size(); ++i) {
        const double r = scene.ring_radii[i];
        const auto [lo, hi] = soft_ring_box(p.c, r);
        if (outside(lo, hi)) continue;
        mark_annulus(rows, tiles, p.c, 0.5, r - 2.0, r + 2.0, lo, hi, lo, hi);
        ring(i);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const BarBox& box = boxes[i];
        if (outside(box.y_lo, box.y_hi)) continue;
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
    for (const auto& bar : scene.bars) boxes.push_back(sector_bar_box(bar));
    draw_radar_scene(
        PictureRows{picture}, tiles, scene, boxes, [&](std::size_t i) { pieces.soft_ring(picture, p.c, scene.ring_radii[i], p.base); },
        [&](std::size_t i) {
            const BarBox& box = boxes[i];
            mark_annulus(PictureRows{picture}, tiles, p.c, 0.5, box.r_in, box.r_out, box.x_lo, box.x_hi, box.y_lo, box.y_hi);
            pieces.sector_bar(picture, scene.bars[i]);
        });
}

void draw_bars_style(core::Raster& picture, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p) {
    const double c = p.c;
    dot_line(picture, tiles, c - p.R, c, c + p.R, c, 0.25, p.base, 60);
    const double step = (p.R - 8.0) / 32.0;
    for (std::size_t i = 0; i < 32; ++i) {
        const double offset = (static_cast<double>(i) + 0.5) * step;
        for (const bool right : {false, true}) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 32);
            const double x = right ? c + offset : c - offset;
            dot_line(picture, tiles, x, c, x, c - static_cast<double>(v) * p.R * 0.82, 1.5625, colour_for(p.base, p.accent, v), 255);
        }
    }
}

void draw_spectrum_style(core::Raster& picture, DrawnTiles& tiles, const AudioOverlay& audio, const Panel& p,
                         const RadarPieces& pieces) {
    for (const double r : {p.R / 3.0, 2.0 * p.R / 3.0, p.R}) {
        const auto [r_in, r_out] = hard_ring_radii(r);
        const std::int64_t last = static_cast<std::int64_t>(std::max(picture.width, picture.height)) - 1;
        mark_annulus(PictureRows{picture}, tiles, p.c, 0.0, r_in, r_out, 0, last, 0, last);
        pieces.hard_ring(picture, p.c, r, p.base);
    }
    const double ri = 0.28 * p.R;
    for (const bool right : {false, true}) {
        for (std::size_t i = 0; i < 12; ++i) {
            const float v = band_group_value(right ? audio.frame.right : audio.frame.left, i, 12);
            const double t = (static_cast<double>(i) + 0.5) / 12.0 * kPi;
            const double angle = right ? -kPi / 2.0 + t : 3.0 * kPi / 2.0 - t;
            const double length = static_cast<double>(v) * 0.68 * p.R + ri;
            const double ca = std::cos(angle), sa = std::sin(angle);
            dot_line(picture, tiles, p.c + ca * ri, p.c + sa * ri, p.c + ca * length, p.c + sa * length, 2.25,
                     colour_for(p.base, p.accent, v), 255);
        }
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

void draw_hard_ring(core::Raster& picture, double c, double r, RgbaColor base) {
    const double inner2 = std::pow(std::max(0.0, r - 0.5), 2.0);
    const double outer2 = std::pow(r + 0.5, 2.0);
    const std::int64_t last = static_cast<std::int64_t>(std::max(picture.width, picture.height)) - 1;
    const auto [r_in, r_out] = hard_ring_radii(r);
    for_each_annulus_pixel(PictureRows{picture}, c, 0.0, r_in, r_out, 0, last, 0, last,
                           [&](std::int64_t x, std::int64_t y, double dy) {
                               const double dx = static_cast<double>(x) - c;
                               const double d2 = dx * dx + dy * dy;
                               if (inner2 <= d2 && d2 <= outer2) blend(picture, x, y, base, 48);
                           });
}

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
        draw_bars_style(picture, tiles, audio, panel);
    else
        draw_spectrum_style(picture, tiles, audio, panel, pieces);
    draw_direction_arrow(PictureRows{picture}, tiles, audio, panel);
    draw_centre_dot(PictureRows{picture}, tiles, audio, panel);
}

// The radar style one band of tiles at a time: each band is drawn into a
// small buffer that stays in the cache, converted into the window's bytes
// and cleared, instead of a whole picture written, read back and cleared.
void draw_radar_in_bands(RadarBuffers& buffers, DrawnTiles& drawn, const AudioOverlay& audio, double opacity) {
    const std::uint32_t side = drawn.width();
    constexpr std::uint32_t kBand = 1u << DrawnTiles::kShift;
    if (buffers.band.width != side) buffers.band = {std::vector<std::uint8_t>(std::size_t{side} * kBand * 4, 0), side, kBand};
    const Panel panel = panel_of(audio, side);
    const RadarScene scene = radar_scene(audio, panel);
    std::vector<SoftRing> rings;
    for (const double r : scene.ring_radii) rings.emplace_back(panel.c, r, panel.base);
    std::vector<PreparedBar> bars(scene.bars.begin(), scene.bars.end());
    std::vector<BarBox> boxes;
    for (const auto& bar : bars) boxes.push_back(bar.box());
    const core::PremultipliedBgraWriter writer(opacity);
    for (std::size_t tile_row = 0; tile_row < drawn.rows(); ++tile_row) {
        const std::int64_t top = static_cast<std::int64_t>(tile_row) * kBand;
        buffers.band.height = std::min<std::uint32_t>(kBand, side - static_cast<std::uint32_t>(top));
        const PictureRows rows{buffers.band, top};
        draw_radar_scene(rows, drawn, scene, boxes, [&](std::size_t i) { rings[i].draw(rows); },
                         [&](std::size_t i) { bars[i].draw(rows, drawn); });
        draw_direction_arrow(rows, drawn, audio, panel);
        draw_centre_dot(rows, drawn, audio, panel);
        convert_drawn_band(buffers.band, tile_row, drawn, buffers.drawn, writer, buffers.bgra);
    }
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
    if (buffers.picture.width != W) {
        buffers.picture = {std::vector<std::uint8_t>(std::size_t{W} * W * 4, 0), W, W};
        buffers.bgra.assign(std::size_t{W} * W * 4, 0);
        buffers.drawn = DrawnTiles(W, W);
    }
    DrawnTiles drawn(W, W);
    const double opacity = std::clamp(audio.opacity, 0.0, 1.0);
    if (audio.style == 2) {
        draw_radar_in_bands(buffers, drawn, audio, opacity);
    } else {
        draw_into(buffers.picture, drawn, audio, kFastRadarPieces);
        convert_drawn_tiles(buffers.picture, drawn, buffers.drawn, opacity, buffers.bgra);
    }
    buffers.drawn = std::move(drawn);
    const double c = static_cast<double>(W) / 2.0;
    const auto x = round_to<std::int32_t>(static_cast<double>(screen.width) * std::clamp(audio.posX, 0.0, 1.0) - c);
    const auto y = round_to<std::int32_t>(static_cast<double>(screen.height) * std::clamp(audio.posY, 0.0, 1.0) - c);
    if (auto presented = window.present(x, y, W, W, buffers.bgra); !presented)
        pexlor::log::logger("pexlor_overlay")->warn("audio overlay present failed: {}", presented.error());
}

}  // namespace pexlor::overlay
