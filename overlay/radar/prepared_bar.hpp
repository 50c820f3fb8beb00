#pragma once
// One sector bar ready to draw, whole or band by band, with the pixels it
// reaches found a run at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/radar/annulus.hpp"
#include "overlay/radar/sector_style.hpp"

namespace pexlor::overlay::radar {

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
        const double beyond = bar.rb + bar.hb + 0.5 + kBarMargin, within = bar.rb - bar.hb - 0.5 - kBarMargin;
        far2_ = beyond * beyond;
        near2_ = within > 0.0 ? within * within : -1.0;
    }

    const BarBox& box() const { return box_; }

    // The same place in another frame's alpha and colour: nothing worked out
    // above depends on them, so a pass keeps its bars instead of preparing them anew.
    void relight(std::uint8_t alpha, core::RgbaColor colour) {
        bar_.alpha = alpha;
        if ((colour & 0x00FFFFFFu) != (bar_.colour & 0x00FFFFFFu)) blender_ = OneColourBlender(colour);
        bar_.colour = colour;
    }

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

}  // namespace pexlor::overlay::radar
