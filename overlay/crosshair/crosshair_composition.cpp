/*
 * Turns a crosshair frame and its settings into a window-sized picture, as straight pixels, as
 * converted rows, or as a record of where the untouched frame lands. The compose template drives
 * it: prepare_frame applies thickness, colour and outline, place_axis sizes a canvas per axis so
 * that the anchor falls between two window pixels, and lay_out_window centres that canvas in a
 * window. Then land_frame maps the frame directly if it can, else resample_into writes the pixels
 * and cut_gap_into clears the middle. The cut must follow the resampling, which resets the row
 * flags and the cleared box that the cut then edits. A KeptShape given by the caller carries the
 * dilated picture and its outline coverage from one call to the next.
 */
#include "overlay/crosshair/crosshair_composition.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/common/numeric.hpp"
#include "core/raster/color.hpp"
#include "overlay/paint/paint.hpp"

namespace pexlor::overlay {

using core::round_to;
using core::saturate_cast;

namespace {

// The largest 32-bit value, which a double holds exactly, so clamping to it loses nothing.
constexpr double kU32Max = 4294967295.0;

// round, clamped to 0..4294967295 (NaN gives 0).
std::uint64_t round_u32(double value) { return round_to<std::uint32_t>(value); }
// The clamp comes before the ceil, so a negative value gives 0 and a huge one cannot pass the
// 32-bit limit.
std::uint64_t ceil_u32(double value) { return saturate_cast<std::uint32_t>(std::ceil(std::clamp(value, 0.0, kU32Max))); }

// Canvas index -> the window indices it is written to.
template <typename Visit>
void for_targets(std::int64_t index, const AxisPlacement& placement, Visit&& visit) {
    // With the middle at 3, canvas index 2 goes to 2, index 3 to both 3 and 4, and index 4 to 5. A
    // doubled axis therefore takes one window pixel more than its canvas size, which
    // lay_out_window adds.
    if (!placement.doubled || index < placement.middle) {
        visit(index);
    } else if (index == placement.middle) {
        visit(index);
        visit(index + 1);
    } else {
        visit(index + 1);
    }
}

// The source pixel a canvas pixel shows, as a double (it may lie outside).
double source_index(std::uint64_t canvas, std::uint64_t size, double scale, double anchor) {
    // Measures from the canvas pixel's centre to the canvas middle, undoes the scale and starts
    // again from the anchor, so the canvas middle always shows the anchor. With size 4, scale 2
    // and anchor 1, canvas pixels 0 to 3 give 0.25, 0.75, 1.25 and 1.75, that is source pixels 0,
    // 0, 1, 1.
    return std::floor(((static_cast<double>(canvas) + 0.5) - static_cast<double>(size) * 0.5) / scale + anchor);
}

// Kept while at most twice what is needed, or a few MiB more.
constexpr std::size_t kKeptSlack = 4u << 20;

// Leaves old bytes in place where the buffer already reached, so the caller has to write every
// byte itself, as resample_into does.
void reuse_for(std::vector<std::uint8_t>& buffer, std::size_t need) {
    // Both limits must be passed before memory is given back: 3 MiB held for a need of 1 MiB is
    // over twice as much, but only 2 MiB spare, and stays. The swap is needed because resize never
    // lowers the capacity.
    if (buffer.capacity() > need * 2 && buffer.capacity() - need > kKeptSlack) std::vector<std::uint8_t>().swap(buffer);
    buffer.resize(need);
}

// Whether any of `count` pixels has alpha, eight bytes at a time.
constexpr std::uint64_t kAlphaBytes = 0xFF000000FF000000ull;
// Pixels are or-ed together and the alpha bytes tested once at the end. In a little-endian word
// the mask covers bytes 3 and 7, the alphas of the two pixels.
bool any_alpha(const std::uint8_t* pixels, std::uint64_t count) {
    std::uint64_t i = 0, seen = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t two;
        std::memcpy(&two, pixels + i * 4, 8);
        seen |= two;
    }
    // An odd last pixel is read by its alpha byte alone, since an eight-byte read would run past
    // it; the shift puts it under the mask's lower alpha byte.
    if (i < count) seen |= std::uint64_t{pixels[i * 4 + 3]} << 24;
    return (seen & kAlphaBytes) != 0;
}

// The picture laid over its outline, source over destination in doubles.
// A crosshair holds few distinct colours, so the same pair of pixels comes
// up again and again: each result is kept, by the pair, in a small table.
class OutlineBlends {
public:
    // Looks up the blend of this exact pair, or works it out and stores it. The multiplication
    // spreads the key and its top 10 bits pick one of 1024 entries; two pairs that meet there
    // simply replace each other, which costs time but never gives a wrong colour, because the
    // whole key is compared.
    void blend(const std::uint8_t* src, std::uint8_t* dst) {
        std::uint32_t s, d;
        std::memcpy(&s, src, 4);
        std::memcpy(&d, dst, 4);
        const std::uint64_t key = std::uint64_t{s} << 32 | d;
        Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
        // An unused entry has key 0, which is also the key of two all-zero pixels; the flag keeps
        // the two apart.
        if (!entry.known || entry.key != key) {
            entry = {key, composite(src, dst), true};
        }
        std::memcpy(dst, &entry.result, 4);
    }

private:
    static constexpr int kBits = 10;
    struct Entry {
        std::uint64_t key = 0;
        std::uint32_t result = 0;
        bool known = false;
    };

    // Both pixels have straight alpha, so the colours are weighted by alpha and divided by the
    // resulting alpha. White at alpha 128 over opaque black gives 128 in each colour at alpha 255.
    // When both alphas are 0 the destination is returned unchanged, avoiding a division by zero.
    static std::uint32_t composite(const std::uint8_t* src, const std::uint8_t* dst) {
        const auto channel = [](double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); };
        std::uint8_t result[4] = {dst[0], dst[1], dst[2], dst[3]};
        const double as = src[3] / 255.0;
        const double ad = dst[3] / 255.0;
        const double o = as + ad * (1.0 - as);
        if (o > 0.0) {
            for (int c = 0; c < 3; ++c) result[c] = channel((src[c] * as + dst[c] * ad * (1.0 - as)) / o);
            result[3] = channel(o * 255.0);
        }
        std::uint32_t word;
        std::memcpy(&word, result, 4);
        return word;
    }

    std::vector<Entry> entries_ = std::vector<Entry>(std::size_t{1} << kBits);
};

// to[i] = max(to[i], from[i]), sixteen bytes a step: -O2 leaves a byte loop scalar.
void max_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Unaligned loads and stores, because callers pass pointers such as alphas.data() + 1.
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_max_epu8(a, b));
    }
#endif
    // Takes the last bytes short of sixteen, or the whole count where SSE2 is not there.
    for (; i < count; ++i) to[i] = std::max(to[i], from[i]);
}

}  // namespace

// Chooses a canvas length and anchor for one axis so that the crosshair's middle falls on a
// boundary between window pixels. c is the anchor in source pixels, s the scale and n the wanted
// length; the length returned can be n or n + 1.
AxisPlacement snap_axis(double c, double s, std::uint64_t n) {
    // A whole c already lies between two source pixels, so an even canvas puts that boundary in
    // its middle: n = 5 becomes 6 with the anchor at 3.
    if (std::trunc(c) == c) {
        const std::uint64_t even = n + (n & 1);
        const double anchor = std::ceil(s * (std::trunc(c) - c) + static_cast<double>(even) * 0.5 - 0.5);
        return {anchor, even, 0, false};
    }
    // Otherwise the anchor lies inside source pixel f. g and h are that pixel's two edges, scaled
    // and measured from the anchor.
    const double f = std::floor(c);
    const double g = (f - c) * s;
    const double h = (f + 1.0 - c) * s;
    const double s1 = std::max(s, 1.0);
    std::optional<AxisPlacement> chosen;
    double chosen_cost = 0.0;
    for (const std::uint64_t length : {n, n + 1}) {
        const double half = static_cast<double>(length) * 0.5;
        // lo and hi are the first and last canvas pixels whose centres fall in the anchor's pixel,
        // matching the rounding of source_index; m is how many there are.
        const double lo = std::ceil(g + half - 0.5);
        const double hi = std::ceil(half + h - 0.5) - 1.0;
        const double m = hi - lo + 1.0;
        if (m < 1.0) continue;
        const bool odd = (round_to<std::int64_t>(m) & 1) != 0;
        // An even run has a boundary at its own middle and wins over an odd one, which needs a
        // doubled pixel. The smaller term prefers the run closest to the scaled width, and on a
        // tie the first length, n, stays.
        const double cost = std::abs(m - s1) * 0.01 + (odd ? 1.0 : 0.0);
        if (chosen && !(cost < chosen_cost)) continue;
        // For c = 1.5, s = 1 and n = 3 the run is pixel 1 alone, so it is odd: v = 1 is doubled
        // into window columns 1 and 2 and the anchor becomes 2, the boundary between them. At s =
        // 2 and n = 6 the run is 2..3, and the anchor is 3 without doubling.
        const auto v = saturate_cast<std::int32_t>(std::trunc((lo + hi) * 0.5));
        chosen = AxisPlacement{odd ? static_cast<double>(v) + 1.0 : (lo + hi + 1.0) * 0.5, length, v, odd};
        chosen_cost = cost;
    }
    // Without a choice, no canvas pixel's centre fell in the anchor's pixel at either length,
    // which can happen when the scale is below 1. The anchor then goes where that pixel would have
    // been.
    if (chosen) return *chosen;
    const double half = static_cast<double>(n) * 0.5;
    const double lo = std::ceil(g + half - 0.5);
    const double hi = std::ceil(half + h - 0.5);
    return {(lo + hi) * 0.5, n, 0, false};
}

// Finds the point that is to sit on the screen's centre, in source pixels, where a half means the
// middle of a pixel. It starts at the central pixel and moves to the middle of a hole there, or by
// at most about half a pixel to suit the opaque part.
Anchor find_anchor(const RgbaFrame& frame0, std::uint32_t width, std::uint32_t height) {
    const auto& px = frame0.pixels;
    const std::int64_t cx = round_to<std::int64_t>((static_cast<double>(width) - 1.0) * 0.5);
    const std::int64_t cy = round_to<std::int64_t>((static_cast<double>(height) - 1.0) * 0.5);
    const auto alpha = [&](std::int64_t x, std::int64_t y) {
        return alpha_at(px.data(), px.size(), width, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
    };
    Anchor anchor{static_cast<double>(cx) + 0.5, static_cast<double>(cy) + 0.5};
    // A transparent centre is taken as a hole, followed left, right, up and down along the central
    // row and column until something opaque or the edge.
    if (alpha(cx, cy) == 0) {
        std::int64_t l = cx, r = cx, t = cy, b = cy;
        while (l > 0 && alpha(l - 1, cy) == 0) --l;
        while (r + 1 < width && alpha(r + 1, cy) == 0) ++r;
        while (t > 0 && alpha(cx, t - 1) == 0) --t;
        while (b + 1 < height && alpha(cx, b + 1) == 0) ++b;
        // A hole over half the picture in either direction is no guide to the centre: at width 9 a
        // run of 5 is refused. A fully transparent frame ends here too, with the central pixel as
        // its anchor.
        if (r - l + 1 > width / 2 || b - t + 1 > height / 2) return anchor;
        // A hole over columns 4 to 5 gives 5.0, the boundary between them; one over columns 4 to 6
        // gives 5.5, the middle of column 5.
        return {static_cast<double>(l + r + 1) * 0.5, static_cast<double>(t + b + 1) * 0.5};
    }
    if (px.size() < std::uint64_t{width} * height * 4) return anchor;
    // Half a pixel, with a hair more so that a difference of exactly 0.5 is not lost to rounding.
    const double tolerance = 0.5 + std::ldexp(1.0, -52);
    if (auto x = scan_opaque_extent(px.data(), px.size(), width, height, static_cast<std::uint32_t>(cy),
                                    static_cast<std::uint32_t>(cx), false);
        x && std::abs(*x - anchor.x) <= tolerance)
        anchor.x = *x;
    // The same scan along the central column, so row and column change places in the arguments.
    // Each axis is accepted or refused by itself.
    if (auto y = scan_opaque_extent(px.data(), px.size(), width, height, static_cast<std::uint32_t>(cx),
                                    static_cast<std::uint32_t>(cy), true);
        y && std::abs(*y - anchor.y) <= tolerance)
        anchor.y = *y;
    return anchor;
}

// The mask holds red in its lowest byte, then green and blue. Its own top byte is not used: each
// pixel keeps its alpha, so soft edges stay soft and outline coverage is the same before and after
// the mask.
void apply_colour_mask(std::vector<std::uint8_t>& rgba, RgbaColor mask) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) continue;
        rgba[i] = static_cast<std::uint8_t>(mask & 0xFF);
        rgba[i + 1] = static_cast<std::uint8_t>((mask >> 8) & 0xFF);
        rgba[i + 2] = static_cast<std::uint8_t>((mask >> 16) & 0xFF);
    }
}

// Gives, for a picture one pixel wider on every side, the highest alpha among each pixel and its
// eight neighbours. `rgba` must hold width * height * 4 bytes.
std::vector<std::uint8_t> outline_coverage(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                           std::uint32_t height) {
    const std::uint64_t pw = std::uint64_t{width} + 2, ph = std::uint64_t{height} + 2;
    // The 3 x 3 maximum of alpha as a maximum over three columns, then over
    // three rows. A row's alphas sit two zeros in, so column x' of the wider
    // picture is the maximum of alphas x' - 2 .. x'.
    std::vector<std::uint8_t> alphas(pw + 2, 0), across(pw * height);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* src = &rgba[y * width * 4];
        for (std::uint64_t x = 0; x < width; ++x) alphas[x + 2] = src[x * 4 + 3];
        std::uint8_t* row = &across[y * pw];
        // Three shifted copies of the row under a maximum give each pixel its columns. For width 1
        // and alpha 200 the padded row is 0 0 200 0 0, and all three output pixels become 200.
        std::memcpy(row, alphas.data(), pw);
        max_bytes(row, alphas.data() + 1, pw);
        max_bytes(row, alphas.data() + 2, pw);
    }
    std::vector<std::uint8_t> coverage(pw * ph, 0);
    // Source row y reaches output rows y, y + 1 and y + 2, which is one row above to one below it
    // once the added border is counted. The zeroed coverage is the starting point of the maximum.
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t dy = 0; dy < 3; ++dy) max_bytes(&coverage[(y + dy) * pw], &across[y * pw], pw);
    return coverage;
}

std::vector<std::uint8_t> add_outline(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                      std::uint32_t height, const std::vector<std::uint8_t>& coverage,
                                      RgbaColor outline) {
    // Fills the wider picture with the outline's colour by coverage, then blends the original over
    // it, moved one pixel right and down. `coverage` must have been made for the same width and
    // height.
    const std::uint64_t pw = std::uint64_t{width} + 2, ph = std::uint64_t{height} + 2;
    const std::uint32_t outline_alpha = outline >> 24;
    std::uint32_t pixel_of[256];  // the outline's pixel by coverage
    // The coverage scales the outline's own alpha, rounding down: coverage 128 with outline alpha
    // 128 gives 64. A table of 256 spares the division for each pixel.
    for (std::uint32_t c = 0; c < 256; ++c) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(outline & 0xFF), static_cast<std::uint8_t>((outline >> 8) & 0xFF),
                                       static_cast<std::uint8_t>((outline >> 16) & 0xFF),
                                       static_cast<std::uint8_t>(c * outline_alpha / 255)};
        std::memcpy(&pixel_of[c], bytes, 4);
    }
    // Where nothing is covered the pixel becomes fully zero instead of the outline's colour at
    // alpha 0.
    pixel_of[0] = 0;
    std::vector<std::uint8_t> out(pw * ph * 4);
    for (std::uint64_t i = 0; i < pw * ph; ++i) std::memcpy(&out[i * 4], &pixel_of[coverage[i]], 4);
    OutlineBlends blends;
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* src = &rgba[y * width * 4];
        std::uint8_t* dst = &out[((y + 1) * pw + 1) * 4];
        for (std::uint64_t x = 0; x < width; ++x, src += 4, dst += 4)
            if (src[3] != 0) blends.blend(src, dst);
    }
    return out;
}

std::vector<std::uint8_t> add_outline(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                      std::uint32_t height, RgbaColor outline) {
    // For callers that hold no coverage from an earlier call.
    return add_outline(rgba, width, height, outline_coverage(rgba, width, height), outline);
}

// The smallest box around the pixels with alpha in all frames together, its max edges exclusive;
// none if there are no such pixels. Each row is searched inwards from both ends, eight pixels at a
// time and then singly.
std::optional<PixelBox> opaque_box(const CrosshairFrames& frames) {
    std::optional<PixelBox> box;
    const std::uint64_t w = frames.width, h = frames.height;
    if (w == 0) return box;
    const auto alpha = [](const std::uint8_t* row, std::uint64_t x) { return row[x * 4 + 3] != 0; };
    for (const auto& frame : frames.frames) {
        // A frame may hold fewer bytes than width * height * 4, so the search stops at the pixels
        // it really has.
        const std::uint64_t pixels = std::min<std::uint64_t>(w * h, frame.pixels.size() / 4);
        for (std::uint64_t y = 0; y * w < pixels; ++y) {
            const std::uint8_t* row = frame.pixels.data() + y * w * 4;
            const std::uint64_t width = std::min(w, pixels - y * w);  // a short frame's last row
            // Within the rows already boxed only the columns outside the box can widen it.
            const bool boxed_row = box && y >= box->min_y && y < box->max_y;
            // With the box at columns 3 to 7 of 10, a row already inside it is searched only in
            // columns 0 to 2 and 7 to 9. In a row outside it, the search from the right stops at
            // the first opaque pixel found from the left.
            const std::uint64_t left_end = boxed_row ? std::min(box->min_x, width) : width;
            std::uint64_t x = 0;
            while (x + 8 <= left_end && !any_alpha(row + x * 4, 8)) x += 8;
            while (x < left_end && !alpha(row, x)) ++x;
            const bool found_left = x < left_end;
            const std::uint64_t right_end = boxed_row ? std::min(std::max(box->max_x, x), width) : x;
            std::uint64_t end = width;
            while (end >= right_end + 8 && !any_alpha(row + (end - 8) * 4, 8)) end -= 8;
            while (end > right_end && !alpha(row, end - 1)) --end;
            // Nothing found on either side: an empty row, or one that cannot widen the box.
            if (!found_left && end == right_end) continue;
            if (!box) {
                box = PixelBox{x, y, end, y + 1};
                continue;
            }
            if (found_left) box->min_x = std::min(box->min_x, x);
            if (end > right_end) box->max_x = std::max(box->max_x, end);
            // Rows rise within a frame, but the next frame starts again at row 0 and may reach
            // above the box.
            box->min_y = std::min(box->min_y, y);
            box->max_y = std::max(box->max_y, y + 1);
        }
    }
    return box;
}

// Pads the scaled picture equally on both sides until the box fits around the anchor, because the
// anchor is shown at the canvas middle. With size 4, scale 1, anchor 1 and a box of 0..4, the left
// needs nothing and the right needs 2, so the length is 4 + 2 * 2 = 8.
AxisPlacement place_axis(double anchor, std::uint64_t box_min, std::uint64_t box_max, double s, std::uint64_t size) {
    const std::uint64_t scaled = std::max<std::uint64_t>(1, round_u32(s * static_cast<double>(size)));
    const double half = static_cast<double>(scaled) * 0.5 - 0.5;
    const double before = std::ceil(std::max(0.0, (anchor - static_cast<double>(box_min)) * s - half));
    const double after = std::ceil(std::max(0.0, (static_cast<double>(box_max) - anchor) * s - half));
    const std::uint64_t pad = round_u32(std::max(before, after));
    return snap_axis(anchor, s, scaled + 2 * pad);
}

WindowLayout lay_out_window(const AxisPlacement& px, const AxisPlacement& py, const RingSettings& ring,
                            const CrosshairAppearance& look, ScreenSize screen) {
    // Room for the ring's whole diameter plus 8: a maxRadius of 20 with thickness 2 needs 44 + 8 =
    // 52.
    const std::uint64_t room = ring.enabled ? ceil_u32(2.0 * std::max(1.0, ring.maxRadius + ring.thickness)) + 8 : 8;
    // The canvas as it lands on the window, with the doubled pixel counted.
    const std::uint64_t cx = px.size + (px.doubled ? 1 : 0);
    const std::uint64_t cy = py.size + (py.doubled ? 1 : 0);
    WindowLayout layout;
    layout.width = std::max<std::uint64_t>(std::max(cx + 8, room), 1);
    layout.height = std::max<std::uint64_t>(std::max(cy + 8, room), 1);
    // The canvas is centred in the window. A canvas of 4 without the ring gives a window of 12 and
    // a canvas_x of 4; the remainder is rounded when the two sizes differ in parity.
    layout.canvas_x = round_to<std::int32_t>(static_cast<double>(layout.width) * 0.5 - static_cast<double>(cx) * 0.5);
    layout.canvas_y = round_to<std::int32_t>(static_cast<double>(layout.height) * 0.5 - static_cast<double>(cy) * 0.5);
    layout.anchor_x = px.anchor + layout.canvas_x;
    layout.anchor_y = py.anchor + layout.canvas_y;
    // Places the window so that its anchor, not its middle, lies on the screen's centre plus the
    // offset. On a screen 1920 wide with anchor_x 6 and no offset, x is 954.
    layout.x = round_to<std::int32_t>(screen.width * 0.5 + look.offsetX - layout.anchor_x);
    layout.y = round_to<std::int32_t>(screen.height * 0.5 + look.offsetY - layout.anchor_y);
    return layout;
}

namespace {

// Runs of window columns that show the same source column, worked out once
// for every row from each canvas column's source column and window columns.
struct Span {
    // land_columns gives them in rising window order, which resample_into relies on when it takes
    // its reach from the first and the last.
    std::uint64_t source, first, count;
};
std::vector<Span> land_columns(const WorkingPicture& work, const AxisPlacement& px, std::int64_t ox, std::uint64_t ww,
                               double s) {
    std::vector<Span> spans;
    for (std::uint64_t c = 0; c < px.size; ++c) {
        const double sx = source_index(c, px.size, s, work.anchor.x);
        // Written as a negation so that a NaN is left out as well, before the conversion to an
        // integer.
        if (!(sx >= 0.0 && sx < static_cast<double>(work.width))) continue;
        const auto source = static_cast<std::uint64_t>(sx);
        // At scale 2 two canvas columns share a source column and join into one span of 2; a
        // doubled middle joins in the same way. Below scale 1 some source columns get no span.
        for_targets(static_cast<std::int64_t>(c), px, [&](std::int64_t col) {
            const std::int64_t x = col + ox;
            if (x < 0 || x >= static_cast<std::int64_t>(ww)) return;
            const auto at = static_cast<std::uint64_t>(x);
            if (!spans.empty() && spans.back().source == source && spans.back().first + spans.back().count == at)
                ++spans.back().count;
            else
                spans.push_back({source, at, 1});
        });
    }
    return spans;
}

// Which source row every window row shows, -1 for none.
std::vector<std::int64_t> land_rows(const WorkingPicture& work, const AxisPlacement& py, std::int64_t oy, std::uint64_t wh,
                                    double s) {
    // Rows around the canvas, and those whose source lies outside the picture, keep the -1 and are
    // drawn empty.
    std::vector<std::int64_t> row_source(wh, -1);
    for (std::uint64_t r = 0; r < py.size; ++r) {
        const double sy = source_index(r, py.size, s, work.anchor.y);
        if (!(sy >= 0.0 && sy < static_cast<double>(work.height))) continue;
        for_targets(static_cast<std::int64_t>(r), py, [&](std::int64_t row) {
            const std::int64_t y = row + oy;
            if (y >= 0 && y < static_cast<std::int64_t>(wh)) row_source[static_cast<std::uint64_t>(y)] = static_cast<std::int64_t>(sy);
        });
    }
    return row_source;
}

// Resampling into `bytes` (the window's width * height * 4, straight) or
// into `rows` (premultiplied); each built row's pixels are converted once,
// not each window pixel.
void resample_into(const WorkingPicture& work, const AxisPlacement& px, const AxisPlacement& py,
                   const WindowLayout& layout, double s, double opacity, std::uint8_t* bytes, WindowRows* rows,
                   CrosshairPicture& window) {
    // Give either `bytes` or `rows`, not both: without `bytes` the rows are written unchecked, and
    // with both the bytes would receive premultiplied pixels.
    const std::uint64_t ww = window.width, wh = window.height;
    const std::vector<Span> spans = land_columns(work, px, layout.canvas_x, ww, s);
    const std::vector<std::int64_t> row_source = land_rows(work, py, layout.canvas_y, wh, s);
    // Opacity is worked in once per possible alpha. The pixels passed to the writer below already
    // carry an alpha from this table.
    const std::array<std::uint8_t, 256> alpha_of = core::alphas_at(opacity);
    const core::PremultipliedBgraWriter premultiplied(1.0);
    // A crosshair has few colours. No straight pixel drawn is 0: its alpha is not.
    std::uint32_t last_straight = 0, last_converted = 0;

    // Window rows that show the same source row are the same bytes: each is built once and copied.
    const std::size_t row_bytes = ww * 4;
    std::vector<std::uint8_t> built(row_bytes);
    std::int64_t built_source = -1;
    std::uint64_t built_min = ww, built_max = 0;  // written columns of the built row, max exclusive
    // Starts inside out, so that the first drawn row sets all four edges through min and max.
    PixelBox extent{ww, wh, 0, 0};
    window.row_repeats.assign(wh, 0);
    constexpr std::int64_t kEmptyRow = -1;
    // Neither an empty row nor a source row, so the window's first row is never marked as
    // repeating one above it.
    std::int64_t above = -2;  // what the row above shows: kEmptyRow or its source row
    std::int64_t stored = -1;  // the built row last stored in `rows`, by its source row
    if (rows) {
        rows->width = ww;
        rows->rows.assign(wh, {});
        rows->pixels.clear();
        rows->cleared = {};
        // At most each run of window rows showing one source row stores a row as wide as the spans reach.
        std::uint64_t runs = 0;
        // Counts the changes of source row to get an upper bound for the reserve below, so that
        // adding rows does not move the pixels again and again.
        for (std::uint64_t y = 0; y < wh; ++y) runs += row_source[y] >= 0 && (y == 0 || row_source[y - 1] != row_source[y]);
        const std::uint64_t reach = spans.empty() ? 0 : spans.back().first + spans.back().count - spans.front().first;
        rows->pixels.reserve(runs * reach * 4);
    }
    for (std::uint64_t y = 0; y < wh; ++y) {
        std::uint8_t* out = bytes ? bytes + y * row_bytes : nullptr;
        const std::int64_t source_row = row_source[y];
        if (source_row >= 0 && source_row != built_source) {
            built_source = source_row;
            // Only the columns written last time are zeroed; the rest of the row is zero already.
            if (built_min < built_max) std::memset(&built[built_min * 4], 0, (built_max - built_min) * 4);
            built_min = ww;
            built_max = 0;
            const std::uint8_t* line = &work.rgba[static_cast<std::uint64_t>(source_row) * work.width * 4];
            for (const Span& span : spans) {
                const std::uint8_t* src = line + span.source * 4;
                if (src[3] == 0) continue;
                const std::uint8_t a = alpha_of[src[3]];
                // A faint pixel can drop to alpha 0 under a low opacity. It stays zero and does
                // not widen the written columns, so a row made only of such pixels counts as
                // empty.
                if (a == 0) continue;
                std::uint8_t pixel[4] = {src[0], src[1], src[2], a};
                if (rows) {
                    std::uint32_t straight;
                    std::memcpy(&straight, pixel, 4);
                    // The last conversion is remembered across spans and rows, so a run of one
                    // colour is converted a single time.
                    if (straight != last_straight) {
                        premultiplied.write(std::span<const std::uint8_t>(pixel, 4), std::span(pixel, 4));
                        last_straight = straight;
                        std::memcpy(&last_converted, pixel, 4);
                    } else {
                        std::memcpy(pixel, &last_converted, 4);
                    }
                }
                for (std::uint64_t x = span.first; x < span.first + span.count; ++x) std::memcpy(&built[x * 4], pixel, 4);
                built_min = std::min(built_min, span.first);
                built_max = std::max(built_max, span.first + span.count);
            }
        }
        const std::int64_t shows = source_row < 0 || built_min >= built_max ? kEmptyRow : source_row;
        // 1 means the row has the same bytes as the one above, which also holds for two empty rows
        // in succession.
        window.row_repeats[y] = shows == above ? 1 : 0;
        above = shows;
        if (shows == kEmptyRow) {
            // Empty rows are written too, because a reused buffer still holds an earlier picture.
            if (out) std::memset(out, 0, row_bytes);
            continue;
        }
        if (out) {
            std::memset(out, 0, built_min * 4);
            std::memcpy(out + built_min * 4, &built[built_min * 4], (built_max - built_min) * 4);
            std::memset(out + built_max * 4, 0, (ww - built_max) * 4);
        } else {
            // Window rows of one source row share one stored copy, added when the first of them is
            // met.
            if (stored != built_source) {
                stored = built_source;
                const std::size_t at = rows->pixels.size();
                rows->pixels.resize(at + (built_max - built_min) * 4);
                std::memcpy(rows->pixels.data() + at, &built[built_min * 4], (built_max - built_min) * 4);
            }
            // The copy stored last is the built row and sits at the end of `pixels`, so its start
            // is the end less its own length.
            rows->rows[y] = {built_min, built_max - built_min, rows->pixels.size() - (built_max - built_min) * 4};
        }
        extent = {std::min(extent.min_x, built_min), std::min(extent.min_y, y), std::max(extent.max_x, built_max),
                  y + 1};
    }
    // Covers what was drawn before the gap is cut; cut_gap_into does not shrink it. If nothing was
    // drawn the inside-out box is replaced by an empty one.
    window.extent = extent.empty() ? PixelBox{} : extent;
}

// The square of the gap around the anchor, clipped to the window's columns;
// its rows may reach outside. None when nothing is cut.
struct GapCut {
    std::int64_t col0, col1, row0, row1;
};
std::optional<GapCut> gap_cut(const CrosshairPicture& window, double gap, double s) {
    const std::uint32_t g = round_to<std::uint32_t>(gap);
    if (g == 0) return std::nullopt;
    const std::int64_t ww = window.width, wh = window.height;
    // The scaled gap is made even so that it lies equally on both sides of the anchor: a gap of 3
    // at scale 1 becomes 4 and clears from 2 before the anchor to 2 after it. One that scales to
    // less than a pixel still clears 2.
    const std::int64_t gs = std::max<std::int64_t>(1, round_to<std::int32_t>(s * g));
    const std::int64_t half = (gs + (gs & 1)) / 2;
    const std::int64_t gx = round_to<std::int64_t>(window.anchor_x);
    const std::int64_t gy = round_to<std::int64_t>(window.anchor_y);
    const std::int64_t col0 = std::clamp<std::int64_t>(gx - half, 0, ww), col1 = std::clamp<std::int64_t>(gx + half, 0, ww);
    if (col0 >= col1) return std::nullopt;
    return GapCut{col0, col1, std::max<std::int64_t>(0, gy - half), std::min(wh, gy + half)};
}

// The rows' cleared box for a cut.
PixelBox cleared_box(const GapCut& cut) {
    // A cut wholly above or below the window has its rows crossed over and clears nothing.
    if (cut.row0 >= cut.row1) return {};
    return {static_cast<std::uint64_t>(cut.col0), static_cast<std::uint64_t>(cut.row0), static_cast<std::uint64_t>(cut.col1),
            static_cast<std::uint64_t>(cut.row1)};
}

// Zero is the same transparent pixel in both forms.
void cut_gap_into(std::uint8_t* bytes, WindowRows* rows, CrosshairPicture& window, double gap, double s) {
    const auto cut = gap_cut(window, gap, s);
    if (!cut) return;
    const auto [col0, col1, row0, row1] = *cut;
    const std::int64_t ww = window.width, wh = window.height;
    // The rows only record the box. Their stored pixels are shared by window rows on both sides of
    // the gap's edge, so zeroing them would also cut rows outside it.
    if (rows) rows->cleared = cleared_box(*cut);
    for (std::int64_t row = row0; bytes && row < row1; ++row)
        std::memset(bytes + static_cast<std::uint64_t>(row * ww + col0) * 4, 0, static_cast<std::uint64_t>(col1 - col0) * 4);
    // The rows in and just below the gap no longer repeat their neighbours.
    for (std::int64_t row = row0; row <= row1 && row < wh; ++row) window.row_repeats[static_cast<std::uint64_t>(row)] = 0;
}

// At scale 1 the frame lands column for column, its middle column doubled:
// two runs, or a few where the window clips it.
constexpr std::size_t kFrameRuns = 4;

// Where a frame no step changed lands on the window, when it lands in few
// runs of columns; false otherwise.
bool land_frame(const WorkingPicture& work, const AxisPlacement& px, const AxisPlacement& py, const WindowLayout& layout,
                double s, const CrosshairAppearance& look, const CrosshairPicture& window, FrameWindow& frame) {
    const std::vector<Span> spans = land_columns(work, px, layout.canvas_x, window.width, s);
    frame.runs.clear();
    for (const Span& span : spans)
        for (std::uint64_t k = 0; k < span.count; ++k) {
            // Spans are taken apart into single columns and joined again where source and window
            // advance together. Source columns 0, 1, 1, 2, with the middle doubled, become two
            // runs: 0 to 1 and 1 to 2.
            auto* last = frame.runs.empty() ? nullptr : &frame.runs.back();
            if (last && last->source + last->count == span.source && last->first + last->count == span.first + k) {
                ++last->count;
                continue;
            }
            // Too many runs: `frame.frame` is still null here, as compose left it, so the caller
            // goes on to resample.
            if (frame.runs.size() == kFrameRuns) return false;
            frame.runs.push_back({span.source, span.first + k, 1});
        }
    // Points at the frame's pixels without copying them, so they must outlive this FrameWindow.
    frame.frame = &work.rgba;
    frame.frame_width = work.width;
    frame.width = window.width;
    frame.height = window.height;
    frame.row_source = land_rows(work, py, layout.canvas_y, window.height, s);
    // Opacity and the gap are recorded here, not applied, since the frame's pixels must stay as
    // they are.
    frame.opacity = look.opacity;
    const auto cut = gap_cut(window, look.gap, s);
    frame.cleared = cut ? cleared_box(*cut) : PixelBox{};
    find_drawn_runs(frame);
    return true;
}

}  // namespace

void resample(const WorkingPicture& work, const AxisPlacement& px, const AxisPlacement& py, const WindowLayout& layout,
              double s, double opacity, CrosshairPicture& window) {
    // Writes straight pixels; `window.rgba` must already hold width * height * 4 bytes.
    resample_into(work, px, py, layout, s, opacity, window.rgba.data(), nullptr, window);
}

void cut_gap(CrosshairPicture& window, double gap, double s) { cut_gap_into(window.rgba.data(), nullptr, window, gap, s); }

// Runs steps 1 to 4 and hands back the pixels with their size, anchor and margin. The pixels are
// borrowed from the frame or from `kept` where possible, so the result must not outlive either or
// a change to them.
PreparedFrame prepare_frame(const CrosshairFrames& frames, std::size_t frame_index, const CrosshairAppearance& look,
                            KeptShape* kept) {
    const std::uint64_t source_w = frames.width, source_h = frames.height;
    PreparedFrame prepared;
    prepared.width = source_w;
    prepared.height = source_h;
    // 1. The anchor, from frame 0 for every frame.
    prepared.anchor = find_anchor(frames.frames.front(), frames.width, frames.height);
    // An index past the end shows frame 0; compose repeats this rule when it compares pointers.
    const std::size_t index = frame_index < frames.frames.size() ? frame_index : 0;
    const RgbaFrame& current = frames.frames[index];

    // The frame itself while no step changes it, else a copy cut or padded
    // with transparency to width * height.
    prepared.borrowed = &current.pixels;
    auto& owned = prepared.owned;
    const auto own = [&](std::vector<std::uint8_t> pixels) {
        owned = std::move(pixels);
        prepared.borrowed = nullptr;
    };
    // A short frame is filled up with transparent pixels and a long one cut off, since the later
    // steps index by width and height.
    if (current.pixels.size() != source_w * source_h * 4) {
        std::vector<std::uint8_t> fitted(source_w * source_h * 4, 0);
        std::copy_n(current.pixels.begin(), std::min(fitted.size(), current.pixels.size()), fitted.begin());
        own(std::move(fitted));
    }
    // 2. Thickness, kept with the shape when there is one to keep it in.
    const std::uint32_t t = round_to<std::uint32_t>(look.thickness);
    KeptShape fresh;
    KeptShape& shape = kept ? *kept : fresh;
    // The shape is known by frame index and thickness only. When the frames themselves change, the
    // caller has to reset it, or the old shape would be used. Making it anew also drops the old
    // coverage.
    if (!shape.made || shape.frame_index != index || shape.thickness != t) {
        shape = {true, index, t, {}, {}};
        if (t != 0) shape.dilated = dilate(prepared.rgba(), frames.width, frames.height, t);
    }
    if (t != 0) {
        // With a kept shape the dilated picture stays there for the next look and is only
        // borrowed; otherwise it is moved out of the local shape, which ends with this call.
        if (kept)
            prepared.borrowed = &shape.dilated;
        else
            own(std::move(shape.dilated));
    }
    // 3. Colour mask, never over an animation's own colours.
    if (look.colorMask && !frames.animated) {
        // The mask writes in place, so borrowed pixels are copied first; the frame and the kept
        // shape hold their own colours.
        if (prepared.borrowed) own(*prepared.borrowed);
        apply_colour_mask(owned, *look.colorMask);
    }
    // 4. Outline.
    if (look.outlineColor && (*look.outlineColor >> 24) != 0) {
        // The coverage depends on alpha alone, which the mask leaves as it is, so it can stay with
        // the shape while mask and outline colours change.
        if (shape.coverage.empty()) shape.coverage = outline_coverage(prepared.rgba(), frames.width, frames.height);
        own(add_outline(prepared.rgba(), frames.width, frames.height, shape.coverage, *look.outlineColor));
        // The outline adds a pixel on each side, so the anchor moves by one, and the margin tells
        // compose to move the frames' box to match.
        prepared.width += 2;
        prepared.height += 2;
        prepared.anchor.x += 1.0;
        prepared.anchor.y += 1.0;
        prepared.margin = 1;
    }
    return prepared;
}

namespace {

// Steps 1 to 7, then 8 and 9 into the bytes `bytes_for(picture, size)`
// gives, or into `rows` when it gives none; or, given `frame`, neither for a
// frame at scale 1 that lands column for column.
template <class BytesFor>
CrosshairComposition compose(const CrosshairInputs& in, WindowRows* rows, FrameWindow* frame, BytesFor&& bytes_for) {
    // Cleared before the early returns, so a non-null pointer afterwards means that this call
    // landed the frame itself.
    if (frame) frame->frame = nullptr;
    const auto& frames = in.frames;
    const auto& look = in.appearance;
    if (!look.visible || frames.frames.empty() || frames.width == 0 || frames.height == 0) return CrosshairHidden{};
    const std::uint64_t source_w = frames.width, source_h = frames.height;
    // Leaves room for the outline's two extra pixels whether or not it is on.
    if (!picture_size_allowed(source_w + 2, source_h + 2)) return CrosshairTooLarge{source_w, source_h};

    // 1 to 4.
    const PreparedFrame prepared = prepare_frame(frames, in.frame_index, look, in.shape);
    const std::uint64_t W = prepared.width, H = prepared.height;
    const Anchor anchor = prepared.anchor;

    // 5. Extent of all frames.
    PixelBox box{0, 0, W, H};
    // The box spans all frames, so the window keeps its size and place while an animation runs. If
    // none of them has an opaque pixel, the whole picture counts.
    if (auto found = in.frames_box ? *in.frames_box : opaque_box(frames)) {
        const std::uint64_t m = prepared.margin;
        box = {found->min_x + m, found->min_y + m, found->max_x + m, found->max_y + m};
    }

    // 6. Placement.
    const double s = std::fmax(look.scale, 0.0001);
    const AxisPlacement px = place_axis(anchor.x, box.min_x, box.max_x, s, W);
    const AxisPlacement py = place_axis(anchor.y, box.min_y, box.max_y, s, H);

    // 7. Window size and position.
    const WindowLayout layout = lay_out_window(px, py, in.ring, look, in.screen);
    // Checked again because scale, padding and the ring can enlarge a small source; it comes
    // before any window buffer is sized.
    if (!picture_size_allowed(layout.width, layout.height)) return CrosshairTooLarge{layout.width, layout.height};
    CrosshairPicture picture;
    picture.width = static_cast<std::uint32_t>(layout.width);
    picture.height = static_cast<std::uint32_t>(layout.height);
    picture.anchor_x = layout.anchor_x;
    picture.anchor_y = layout.anchor_y;
    picture.x = layout.x;
    picture.y = layout.y;
    const std::size_t index = in.frame_index < frames.frames.size() ? in.frame_index : 0;
    // The pointer comparison shows that fitting, thickness, mask and outline all left the frame as
    // it was. On this path `bytes_for` is not called, so the picture comes back without pixels and
    // `rows` is not touched.
    if (frame && s == 1.0 && prepared.borrowed == &frames.frames[index].pixels &&
        land_frame({prepared.rgba(), W, H, anchor}, px, py, layout, s, look, picture, *frame))
        return picture;
    std::uint8_t* bytes = bytes_for(picture, layout.width * layout.height * 4);

    // 8. Resampling, 9. gap.
    resample_into({prepared.rgba(), W, H, anchor}, px, py, layout, s, look.opacity, bytes, rows, picture);
    // Uses the unrounded s that placed the picture, so the gap grows with the crosshair.
    cut_gap_into(bytes, rows, picture, look.gap, s);
    return picture;
}

}  // namespace

CrosshairComposition compose_crosshair(const CrosshairInputs& in, std::vector<std::uint8_t> storage, FrameWindow* frame) {
    // The storage is moved into the picture when its pixels are about to be written; if compose
    // returns earlier, it is freed with the parameter.
    return compose(in, nullptr, frame, [&](CrosshairPicture& picture, std::size_t size) {
        picture.rgba = std::move(storage);
        reuse_for(picture.rgba, size);
        return picture.rgba.data();
    });
}

CrosshairComposition compose_crosshair_kept(const CrosshairInputs& in, WindowRows& rows,
                                            std::optional<std::vector<std::uint8_t>> straight, FrameWindow* frame) {
    // Given a buffer, the result is straight pixels in the picture and `rows` is left as it was.
    if (straight) return compose_crosshair(in, std::move(*straight), frame);
    // The null pointer sends resample_into to `rows`, and the picture's own pixels stay empty.
    return compose(in, &rows, frame, [](CrosshairPicture&, std::size_t) -> std::uint8_t* { return nullptr; });
}

}  // namespace pexlor::overlay
