/*
 * Creates RGBA pictures, draws translucent figures into them, and makes shifted, scaled or Base64
 * copies. A primitive works out its box in doubles, cuts it to the raster and blends the pixels
 * that remain, so the inner loops need no bounds checks. Discs and rings differ only in the
 * distance test they pass to one shared loop; a line is a row of discs, and cross arms are four
 * lines. Colours with zero alpha are turned away before the blend, which divides by the resulting
 * alpha. A size that cannot be held comes back as an error text.
 */
#include "core/raster/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/common/base64.hpp"
#include "core/common/numeric.hpp"
#include "core/raster/at_least.hpp"

namespace pexlor::core {
namespace {

std::int32_t to_int(double value) { return saturate_cast<std::int32_t>(value); }

// Sizes the pixel memory for both new and scaled pictures. A zero width or height is accepted and
// gives an empty buffer.
std::expected<Raster, std::string> allocate(std::uint32_t width, std::uint32_t height) {
    const auto too_large = [&] {
        return std::unexpected("A picture of " + std::to_string(width) + " by " + std::to_string(height) +
                               " pixels is too large.");
    };
    // 4294967295^2 * 4 does not fit 64 bits either, so check before multiplying.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // The smaller of what size_t can count and what a pointer difference can span. Comparing
    // against a quarter of it keeps pixels * 4 from wrapping.
    constexpr std::uint64_t max_bytes = std::min<std::uint64_t>(std::numeric_limits<std::size_t>::max(),
                                                                std::numeric_limits<std::ptrdiff_t>::max());
    if (pixels > max_bytes / 4) return too_large();
    Raster raster;
    // A size under the limit can still be refused: the vector throws length_error past its
    // max_size and bad_alloc when memory runs out. Both become the same error text.
    try {
        raster.pixels.assign(static_cast<std::size_t>(pixels * 4), 0);
    } catch (const std::bad_alloc&) {
        return too_large();
    } catch (const std::length_error&) {
        return too_large();
    }
    raster.width = width;
    raster.height = height;
    return raster;
}

// The blend of one in-range pixel. Returns whether its bytes changed.
bool blend_at(std::uint8_t* p, RgbaColor color) {
    const std::uint32_t alpha = color >> 24;
    const std::uint8_t before[4] = {p[0], p[1], p[2], p[3]};
    // With a_s = 1 the formula below would also give the source colour and alpha 255, so this
    // branch only saves arithmetic.
    if (alpha == 255) {
        p[0] = static_cast<std::uint8_t>(color);
        p[1] = static_cast<std::uint8_t>(color >> 8);
        p[2] = static_cast<std::uint8_t>(color >> 16);
        p[3] = 255;
    } else {
        // Straight alpha means each colour is weighted by its own alpha and divided by the
        // result's. Alpha 0 must not get here: over a transparent pixel it would make out 0.
        // Example: value 200 at alpha 51 over an opaque 101 has a_s = 0.2 and k = 0.8, so (101 *
        // 0.8 + 200 * 0.2) / 1 = 120.8, stored as 120.
        const double a_s = static_cast<double>(alpha) / 255.0;
        const double a_d = static_cast<double>(p[3]) / 255.0;
        const double k = 1.0 - a_s;
        const double out = a_d * k + a_s;
        for (int i = 0; i < 3; ++i) {
            const double c_d = p[i];
            const double c_s = static_cast<double>((color >> (8 * i)) & 0xFF);
            p[i] = saturate_cast<std::uint8_t>(std::trunc((c_d * a_d * k + c_s * a_s) / out));
        }
        p[3] = saturate_cast<std::uint8_t>(std::trunc(out * 255.0));
    }
    // Truncation can bring repeated blends to a standstill; draw_line needs this answer to notice
    // it.
    return std::memcmp(before, p, 4) != 0;
}

// Checks nothing: the address may be used only for x and y inside the raster.
std::uint8_t* pixel_at(Raster& raster, std::int64_t x, std::int64_t y) {
    return raster.pixels.data() + (static_cast<std::size_t>(y) * raster.width + static_cast<std::size_t>(x)) * 4;
}

// An inclusive range of coordinates cut to 0..=count-1; empty when lo > hi.
struct Span {
    std::int64_t lo, hi;
};
// A count of 0 gives hi = -1, below the smallest possible lo, so loops over an empty raster do not
// start.
Span clip(std::int64_t lo, std::int64_t hi, std::uint32_t count) {
    return {std::max<std::int64_t>(lo, 0), std::min<std::int64_t>(hi, std::int64_t{count} - 1)};
}

// What one disc did, for draw_line's stop test. blended counts the covered pixels inside the
// raster, whether or not their bytes changed.
struct RoundFigure {
    std::int64_t blended = 0;
    bool changed = false;
};

// The box floor(c - extent)..=ceil(c + extent), cut to the raster; `covers`
// decides each pixel from d² = (x - cx)² + (y - cy)².
template <class Covers>
RoundFigure blend_round(Raster& raster, double cx, double cy, double extent, RgbaColor color, Covers covers) {
    RoundFigure result;
    if ((color >> 24) == 0) return result;
    // Rounded outwards so that no covered pixel is missed. draw_line repeats these expressions to
    // skip discs, so the two must stay in step.
    const std::int32_t x0 = to_int(std::floor(cx - extent)), x1 = to_int(std::ceil(cx + extent));
    const std::int32_t y0 = to_int(std::floor(cy - extent)), y1 = to_int(std::ceil(cy + extent));
    if (y0 > y1 || x0 > x1) return result;
    const Span xs = clip(x0, x1, raster.width), ys = clip(y0, y1, raster.height);
    for (std::int64_t y = ys.lo; y <= ys.hi; ++y) {
        const double dy = static_cast<double>(y) - cy;
        const double dy2 = dy * dy;
        std::uint8_t* p = pixel_at(raster, xs.lo, y);
        for (std::int64_t x = xs.lo; x <= xs.hi; ++x, p += 4) {
            const double dx = static_cast<double>(x) - cx;
            if (covers(dx * dx + dy2)) {
                result.changed |= blend_at(p, color);
                ++result.blended;
            }
        }
    }
    return result;
}

RoundFigure blend_disc(Raster& raster, double cx, double cy, double radius, RgbaColor color) {
    // Comparing squares saves a root per pixel. Radius 1 around a whole-pixel centre covers it and
    // its four direct neighbours (d² = 1) but not the diagonal ones (d² = 2).
    const double r2 = radius * radius;
    return blend_round(raster, cx, cy, radius, color, [r2](double d2) { return r2 >= d2; });
}

// The inclusive range of s in 0..=last where a monotone predicate holds.
template <class Pred>
std::optional<Span> true_range(std::int64_t last, Pred pred) {
    const bool first_holds = pred(0), last_holds = pred(last);
    if (first_holds && last_holds) return Span{0, last};
    if (!first_holds && !last_holds) return std::nullopt;
    // Bisection: the predicate is true at holds and false at fails until the two are neighbours.
    // With last = 8 and a predicate true from 5 on, mid goes 4, 6, 5 and the result is 5..8.
    std::int64_t holds = first_holds ? 0 : last, fails = first_holds ? last : 0;
    while (std::max(holds, fails) - std::min(holds, fails) > 1) {
        const std::int64_t mid = std::min(holds, fails) + (std::max(holds, fails) - std::min(holds, fails)) / 2;
        (pred(mid) ? holds : fails) = mid;
    }
    return first_holds ? Span{0, holds} : Span{holds, last};
}

}  // namespace

std::expected<Raster, std::string> create_raster(std::uint32_t width, std::uint32_t height) {
    return allocate(width, height);
}

std::uint32_t get_pixel(const Raster& raster, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= raster.width ||
        static_cast<std::uint32_t>(y) >= raster.height)
        return 0;
    const std::uint8_t* p = raster.pixels.data() + (static_cast<std::size_t>(y) * raster.width + x) * 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void set_pixel(Raster& raster, std::int32_t x, std::int32_t y, std::uint32_t word) {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= raster.width ||
        static_cast<std::uint32_t>(y) >= raster.height)
        return;
    std::uint8_t* p = pixel_at(raster, x, y);
    // Shifting gives the order R, G, B, A whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

void blend_pixel(Raster& raster, std::int32_t x, std::int32_t y, RgbaColor color) {
    if ((color >> 24) == 0) return;
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= raster.width ||
        static_cast<std::uint32_t>(y) >= raster.height)
        return;
    blend_at(pixel_at(raster, x, y), color);
}

void fill_rect(Raster& raster, double x, double y, double w, double h, RgbaColor color) {
    if ((color >> 24) == 0) return;
    // The edges are rounded, not the width, so rectangles sharing an edge value neither overlap
    // nor leave a gap. The far edge is excluded: x = 0.6 with w = 1 gives 1 and 2 and fills column
    // 1; with w = 0.6 both edges are 1 and nothing is drawn.
    const std::int32_t x0 = round_to<std::int32_t>(x), y0 = round_to<std::int32_t>(y);
    const std::int32_t x1 = round_to<std::int32_t>(x + w), y1 = round_to<std::int32_t>(y + h);
    if (y0 >= y1 || x0 >= x1) return;
    const Span xs = clip(x0, std::int64_t{x1} - 1, raster.width), ys = clip(y0, std::int64_t{y1} - 1, raster.height);
    for (std::int64_t row = ys.lo; row <= ys.hi; ++row) {
        std::uint8_t* p = pixel_at(raster, xs.lo, row);
        for (std::int64_t col = xs.lo; col <= xs.hi; ++col, p += 4) blend_at(p, color);
    }
}

void fill_circle(Raster& raster, double cx, double cy, double radius, RgbaColor color) {
    blend_disc(raster, cx, cy, radius, color);
}

void ring_circle(Raster& raster, double cx, double cy, double radius, double thickness, RgbaColor color) {
    const double h = thickness * 0.5;
    const double outer = radius + h;
    // Held at 0 because squaring would turn a negative radius into a hole. Radius 1 with thickness
    // 4 gives -1, and inner2 = 1 would leave out the centre of what should be a full disc.
    const double inner = at_least(radius - h, 0.0);
    const double outer2 = outer * outer, inner2 = inner * inner;
    blend_round(raster, cx, cy, outer, color, [=](double d2) { return inner2 <= d2 && d2 <= outer2; });
}

void ring_square(Raster& raster, double cx, double cy, double size, double thickness, RgbaColor color) {
    const double t = at_least(thickness, 1.0);
    // The centre pixel plus size pixels on each side. For cx = 10, size = 3 and t = 1 the square
    // spans columns 7..13, and the + 1 in the far bars puts the right one on 13, not 12.
    const double span = size + size + 1;
    fill_rect(raster, cx - size, cy - size, span, t, color);
    fill_rect(raster, cx - size, cy + size - t + 1, span, t, color);
    fill_rect(raster, cx - size, cy - size, t, span, color);
    fill_rect(raster, cx + size - t + 1, cy - size, t, span, color);
}

void draw_line(Raster& raster, double x0, double y0, double x1, double y1, double thickness, RgbaColor color) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double adx = std::fabs(dx), ady = std::fabs(dy);
    const double longest = std::isnan(adx) ? ady : std::isnan(ady) ? adx : std::max(adx, ady);
    // s runs from 0 to steps inclusive, so both ends get a disc and neighbours lie less than a
    // pixel apart. For dx = 3 and dy = 0, steps is 4 and the centres are 0, 0.75, 1.5, 2.25 and 3
    // past x0.
    const double steps = std::ceil(longest) + 1;
    const double r = at_least(thickness * 0.5, 0.5);
    if (!(steps >= 0)) return;
    // A NaN offset puts every centre at NaN, and an infinite one makes every
    // step t = 0 with an infinite product: no disc can draw in either case.
    if (!std::isfinite(dx) || !std::isfinite(dy) || (color >> 24) == 0 || raster.width == 0 ||
        raster.height == 0)
        return;
    const auto centre = [&](std::int64_t s) {
        const double t = static_cast<double>(s) / steps;
        return std::pair{dx * t + x0, t * dy + y0};
    };
    // Each centre coordinate is monotone in s, so the steps whose disc box
    // meets the raster form one range; the others cannot touch a pixel.
    const std::int64_t last = saturate_cast<std::int64_t>(steps);
    const std::int64_t right = std::int64_t{raster.width} - 1, bottom = std::int64_t{raster.height} - 1;
    // The four tests use blend_round's box edges with r as the extent, so a step failing one of
    // them draws nothing. Bisection finds the useful steps without walking a line that runs far
    // outside the raster.
    const auto range_x_low = true_range(last, [&](std::int64_t s) { return to_int(std::ceil(centre(s).first + r)) >= 0; });
    const auto range_x_high = true_range(last, [&](std::int64_t s) { return to_int(std::floor(centre(s).first - r)) <= right; });
    const auto range_y_low = true_range(last, [&](std::int64_t s) { return to_int(std::ceil(centre(s).second + r)) >= 0; });
    const auto range_y_high = true_range(last, [&](std::int64_t s) { return to_int(std::floor(centre(s).second - r)) <= bottom; });
    if (!range_x_low || !range_x_high || !range_y_low || !range_y_high) return;
    // All four conditions must hold, hence the largest lo and the smallest hi. If the ranges do
    // not meet, first exceeds final and the loop is skipped.
    const std::int64_t first = std::max({range_x_low->lo, range_x_high->lo, range_y_low->lo, range_y_high->lo});
    const std::int64_t final = std::min({range_x_low->hi, range_x_high->hi, range_y_low->hi, range_y_high->hi});
    const std::int64_t all_pixels = std::int64_t{raster.width} * raster.height;
    for (std::int64_t s = first; s <= final; ++s) {
        const auto [cx, cy] = centre(s);
        const RoundFigure disc = blend_disc(raster, cx, cy, r, color);
        // Every pixel is now a fixed point of this colour's blend, so the
        // remaining discs cannot change anything.
        if (disc.blended == all_pixels && !disc.changed) return;
    }
}

void draw_cross_arms(Raster& raster, double cx, double cy, double radius, double thickness, RgbaColor color) {
    // A radius of 0 or less ends here, as inner is then not below it. Radius 8 around cx = 20
    // gives horizontal arms 12..16 and 24..28, before the round ends are added.
    const double inner = at_least(radius * 0.5, 0.0);
    if (inner >= radius) return;
    draw_line(raster, cx - radius, cy, cx - inner, cy, thickness, color);
    draw_line(raster, cx + inner, cy, cx + radius, cy, thickness, color);
    draw_line(raster, cx, cy - radius, cx, cy - inner, thickness, color);
    draw_line(raster, cx, cy + inner, cx, cy + radius, thickness, color);
}

Raster shift_raster(const Raster& raster, double dx, double dy) {
    // Kept in 64 bits because w + dxi may not fit 32.
    const std::int64_t dxi = round_to<std::int32_t>(dx), dyi = round_to<std::int32_t>(dy);
    Raster result{std::vector<std::uint8_t>(raster.pixels.size(), 0), raster.width, raster.height};
    const std::int64_t w = raster.width, h = raster.height;
    // Destination columns x with 0 <= x - dxi < w, rows likewise.
    const std::int64_t x_lo = std::max<std::int64_t>(0, dxi), x_hi = std::min(w, w + dxi);
    // With w = 10, dxi = 3 fills columns 3..9 from source columns 0..6, and dxi = -3 fills 0..6
    // from 3..9.
    const std::int64_t y_lo = std::max<std::int64_t>(0, dyi), y_hi = std::min(h, h + dyi);
    // The row loop stops by itself when no rows are left, but a negative x_hi - x_lo would turn
    // into an enormous memcpy size.
    if (x_lo >= x_hi) return result;
    for (std::int64_t y = y_lo; y < y_hi; ++y) {
        const std::size_t src = (static_cast<std::size_t>(y - dyi) * raster.width + (x_lo - dxi)) * 4;
        const std::size_t dst = (static_cast<std::size_t>(y) * raster.width + x_lo) * 4;
        std::memcpy(result.pixels.data() + dst, raster.pixels.data() + src, static_cast<std::size_t>(x_hi - x_lo) * 4);
    }
    return result;
}

std::expected<Raster, std::string> scale_raster(const Raster& raster, double factor) {
    const std::uint32_t width = std::max<std::uint32_t>(round_to<std::uint32_t>(raster.width * factor), 1);
    const std::uint32_t height = std::max<std::uint32_t>(round_to<std::uint32_t>(raster.height * factor), 1);
    auto scaled = allocate(width, height);
    if (!scaled) return scaled;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each target position looks back to its source: factor 2 reads 0, 0, 1, 1 and factor 0.5
        // reads 0, 2, 4.
        const std::int32_t sy = to_int(std::floor(static_cast<double>(y) / factor));
        // A target without a source pixel, as when the source has no rows, keeps the transparent
        // black from allocate.
        if (sy < 0 || static_cast<std::uint32_t>(sy) >= raster.height) continue;
        const std::uint8_t* src_row = raster.pixels.data() + static_cast<std::size_t>(sy) * raster.width * 4;
        std::uint8_t* dst = scaled->pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
            const std::int32_t sx = to_int(std::floor(static_cast<double>(x) / factor));
            if (sx >= 0 && static_cast<std::uint32_t>(sx) < raster.width)
                std::memcpy(dst, src_row + static_cast<std::size_t>(sx) * 4, 4);
        }
    }
    return scaled;
}

std::string raster_to_base64(const Raster& raster) { return base64_encode(raster.pixels); }

}  // namespace pexlor::core
