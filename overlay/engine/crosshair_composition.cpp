/*
 * Turns one crosshair frame and its look into a straight-alpha RGBA picture and the screen
 * position to show it at. The frame is thickened, recoloured and outlined at source size, then
 * resampled to the nearest source pixel onto a canvas centred on an anchor point, and the gap is
 * cut out last. The anchor comes from the first frame and the padding from all frames, so an
 * animation keeps one size and position. Each axis is fitted so that the anchor falls on a whole
 * window pixel edge, if need be by showing one canvas column or row twice. Sizes are checked
 * before the large buffers are allocated.
 */
#include "overlay/engine/crosshair_composition.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/numeric.hpp"
#include "overlay/engine/paint.hpp"

namespace pexlor::overlay {

using core::round_to;
using core::saturate_cast;

namespace {

constexpr double kU32Max = 4294967295.0;

// round, clamped to 0..4294967295 (NaN gives 0).
std::uint64_t round_u32(double value) { return round_to<std::uint32_t>(value); }
std::uint64_t ceil_u32(double value) { return saturate_cast<std::uint32_t>(std::ceil(std::clamp(value, 0.0, kU32Max))); }

// Reads past the end count as transparent, so a frame with too few pixels can still be probed.
std::uint8_t alpha_at(const std::vector<std::uint8_t>& rgba, std::uint64_t width, std::uint64_t x, std::uint64_t y) {
    const std::uint64_t offset = (y * width + x) * 4 + 3;
    return offset < rgba.size() ? rgba[offset] : 0;
}

}  // namespace

// The sides are tested first, so a huge width or height is refused before the product is formed.
bool picture_size_allowed(std::uint64_t width, std::uint64_t height) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

// Fits one axis: c is the anchor in source pixels, s the scale and n the wanted canvas length. The
// length returned is n or n + 1, and the anchor is a whole canvas edge in each branch.
AxisPlacement snap_axis(double c, double s, std::uint64_t n) {
    if (std::trunc(c) == c) {
        // The anchor already lies between two source pixels, so an even length puts the canvas
        // centre on an edge too. With c = 8 and n = 15 the length is 16 and the anchor ceil(7.5) =
        // 8.
        const std::uint64_t even = n + (n & 1);
        const double anchor = std::ceil(s * (std::trunc(c) - c) + static_cast<double>(even) * 0.5 - 0.5);
        return {anchor, even, 0, false};
    }
    const double f = std::floor(c);
    // The anchor lies inside source pixel f. g and h are the scaled distances from the anchor to
    // that pixel's two edges, g being zero or negative.
    const double g = (f - c) * s;
    const double h = (f + 1.0 - c) * s;
    const double s1 = std::max(s, 1.0);
    std::optional<AxisPlacement> chosen;
    double chosen_cost = 0.0;
    for (const std::uint64_t length : {n, n + 1}) {
        const double half = static_cast<double>(length) * 0.5;
        // lo and hi are the first and last canvas pixels whose centres sample source pixel f, and
        // m is their number. With c = 8.5, s = 2 and n = 34 they are 16 and 17, so the anchor is
        // the edge at 17.
        const double lo = std::ceil(g + half - 0.5);
        const double hi = std::ceil(half + h - 0.5) - 1.0;
        const double m = hi - lo + 1.0;
        // Below scale 1 the samples can step over the anchor's pixel altogether; such a length is
        // no candidate.
        if (m < 1.0) continue;
        const bool odd = (round_to<std::int64_t>(m) & 1) != 0;
        // An odd count costs a whole point because it needs a doubled pixel; the distance from the
        // scale mostly decides between equals. On a tie n wins over n + 1, since only a lower cost
        // replaces the choice.
        const double cost = std::abs(m - s1) * 0.01 + (odd ? 1.0 : 0.0);
        if (chosen && !(cost < chosen_cost)) continue;
        const auto v = saturate_cast<std::int32_t>(std::trunc((lo + hi) * 0.5));
        // Doubling the middle pixel v makes an odd count even, with the anchor between the two
        // copies. With c = 8.5, s = 1 and n = 17 only pixel 8 shows the centre, so it is doubled
        // and the anchor is 9.
        chosen = AxisPlacement{odd ? static_cast<double>(v) + 1.0 : (lo + hi + 1.0) * 0.5, length, v, odd};
        chosen_cost = cost;
    }
    if (chosen) return *chosen;
    // Neither length samples the anchor's pixel. lo and hi, here without the - 1, meet at the edge
    // where it would have been.
    const double half = static_cast<double>(n) * 0.5;
    const double lo = std::ceil(g + half - 0.5);
    const double hi = std::ceil(half + h - 0.5);
    return {(lo + hi) * 0.5, n, 0, false};
}

// Finds the point to be put on the aim position, in source pixels, where x.5 is a pixel's middle
// and a whole number is an edge. It starts from the middle pixel and moves only if the drawing
// around it suggests a better centre.
Anchor find_anchor(const RgbaFrame& frame0, std::uint32_t width, std::uint32_t height) {
    const auto& px = frame0.pixels;
    const std::int64_t cx = round_to<std::int64_t>((static_cast<double>(width) - 1.0) * 0.5);
    const std::int64_t cy = round_to<std::int64_t>((static_cast<double>(height) - 1.0) * 0.5);
    const auto alpha = [&](std::int64_t x, std::int64_t y) {
        return alpha_at(px, width, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
    };
    Anchor anchor{static_cast<double>(cx) + 0.5, static_cast<double>(cy) + 0.5};
    if (alpha(cx, cy) == 0) {
        // The middle is clear, so the clear run through it is measured along its row and column.
        // In a picture 32 wide, clear columns 14 to 17 give (14 + 17 + 1) / 2 = 16, the edge in
        // the middle of the hole.
        std::int64_t l = cx, r = cx, t = cy, b = cy;
        while (l > 0 && alpha(l - 1, cy) == 0) --l;
        while (r + 1 < width && alpha(r + 1, cy) == 0) ++r;
        while (t > 0 && alpha(cx, t - 1) == 0) --t;
        while (b + 1 < height && alpha(cx, b + 1) == 0) ++b;
        // A run longer than half the picture is taken as empty space and not as a centre hole, and
        // the middle pixel stays the anchor.
        if (r - l + 1 > width / 2 || b - t + 1 > height / 2) return anchor;
        return {static_cast<double>(l + r + 1) * 0.5, static_cast<double>(t + b + 1) * 0.5};
    }
    // The scan gets the raw buffer, so it runs only when all pixels are there.
    if (px.size() < std::uint64_t{width} * height * 4) return anchor;
    // A scan result may move the anchor by half a pixel at most: from 8.5, a result of 8 is taken
    // and 7.5 is not. The tiny addition keeps rounding from refusing an exact half.
    const double tolerance = 0.5 + std::ldexp(1.0, -52);
    if (auto x = scan_opaque_extent(px.data(), px.size(), width, height, static_cast<std::uint32_t>(cy),
                                    static_cast<std::uint32_t>(cx), false);
        x && std::abs(*x - anchor.x) <= tolerance)
        anchor.x = *x;
    if (auto y = scan_opaque_extent(px.data(), px.size(), width, height, static_cast<std::uint32_t>(cx),
                                    static_cast<std::uint32_t>(cy), true);
        y && std::abs(*y - anchor.y) <= tolerance)
        anchor.y = *y;
    return anchor;
}

namespace {

// Replaces the colour and keeps each pixel's alpha, so soft edges stay soft. Red is the mask's
// lowest byte, and its alpha byte is ignored.
void apply_colour_mask(std::vector<std::uint8_t>& rgba, RgbaColor mask) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) continue;
        rgba[i] = static_cast<std::uint8_t>(mask & 0xFF);
        rgba[i + 1] = static_cast<std::uint8_t>((mask >> 8) & 0xFF);
        rgba[i + 2] = static_cast<std::uint8_t>((mask >> 16) & 0xFF);
    }
}

// Returns a picture one pixel larger on each side, with the shape drawn over its outline. Needs
// width * height * 4 bytes in rgba, as nothing is checked here.
std::vector<std::uint8_t> add_outline(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                      std::uint32_t height, RgbaColor outline) {
    const std::uint64_t pw = std::uint64_t{width} + 2, ph = std::uint64_t{height} + 2;
    std::vector<std::uint8_t> coverage(pw * ph, 0);
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t a = rgba[(y * width + x) * 4 + 3];
            if (a == 0) continue;
            // Source pixel (x, y) lands on (x + 1, y + 1), so offsets 0 to 2 cover its eight
            // neighbours and itself without leaving the larger picture. The strongest alpha nearby
            // wins.
            for (std::uint64_t dy = 0; dy < 3; ++dy)
                for (std::uint64_t dx = 0; dx < 3; ++dx) {
                    auto& m = coverage[(y + dy) * pw + x + dx];
                    m = std::max(m, a);
                }
        }
    const std::uint32_t outline_alpha = outline >> 24;
    std::vector<std::uint8_t> out(pw * ph * 4, 0);
    for (std::uint64_t i = 0; i < pw * ph; ++i) {
        if (coverage[i] == 0) continue;
        out[i * 4] = static_cast<std::uint8_t>(outline & 0xFF);
        out[i * 4 + 1] = static_cast<std::uint8_t>((outline >> 8) & 0xFF);
        out[i * 4 + 2] = static_cast<std::uint8_t>((outline >> 16) & 0xFF);
        // The outline fades with the shape's edge: coverage 128 with outline alpha 128 gives 64.
        out[i * 4 + 3] = static_cast<std::uint8_t>(coverage[i] * outline_alpha / 255);
    }
    const auto channel = [](double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); };
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t* src = &rgba[(y * width + x) * 4];
            const double as = src[3] / 255.0;
            if (!(as > 0.0)) continue;
            std::uint8_t* dst = &out[((y + 1) * pw + x + 1) * 4];
            const double ad = dst[3] / 255.0;
            const double o = as + ad * (1.0 - as);
            if (!(o > 0.0)) continue;
            // Source-over blending with straight alpha, hence the division by the resulting alpha
            // o. A fully opaque source pixel replaces the outline under it.
            for (int c = 0; c < 3; ++c) dst[c] = channel((src[c] * as + dst[c] * ad * (1.0 - as)) / o);
            dst[3] = channel(o * 255.0);
        }
    return out;
}

struct Box {
    std::uint64_t min_x, min_y, max_x, max_y;  // max exclusive
};

// The box around the visible pixels of all frames together, or nothing when they are all
// transparent. Using only the current frame would change the canvas size during an animation.
std::optional<Box> opaque_box(const CrosshairFrames& frames) {
    std::optional<Box> box;
    const std::uint64_t w = frames.width, h = frames.height;
    for (const auto& frame : frames.frames) {
        const std::uint64_t pixels = std::min<std::uint64_t>(w * h, frame.pixels.size() / 4);
        for (std::uint64_t i = 0; i < pixels; ++i) {
            if (frame.pixels[i * 4 + 3] == 0) continue;
            const std::uint64_t x = i % w, y = i / w;
            if (!box) box = Box{x, y, x + 1, y + 1};
            box->min_x = std::min(box->min_x, x);
            box->min_y = std::min(box->min_y, y);
            box->max_x = std::max(box->max_x, x + 1);
            box->max_y = std::max(box->max_y, y + 1);
        }
    }
    return box;
}

// Padding for one axis so that a canvas centred on the anchor still holds the whole box. The
// larger need is used for both sides. With anchor 12, box 0 to 16, scale 1 and length 16, the left
// needs ceil(12 - 7.5) = 5 and the right 0, so the result is 5.
std::uint64_t axis_pad(double anchor, double box_min, double box_max, double s, std::uint64_t scaled) {
    const double half = static_cast<double>(scaled) * 0.5 - 0.5;
    const double before = std::ceil(std::max(0.0, (anchor - box_min) * s - half));
    const double after = std::ceil(std::max(0.0, (box_max - anchor) * s - half));
    return round_u32(std::max(before, after));
}

// Canvas index -> the window indices it is written to.
template <typename Visit>
void for_targets(std::int64_t index, const AxisPlacement& placement, Visit&& visit) {
    // With middle 8, index 7 stays at 7, 8 goes to 8 and 9, and 9 moves to 10.
    if (!placement.doubled || index < placement.middle) {
        visit(index);
    } else if (index == placement.middle) {
        visit(index);
        visit(index + 1);
    } else {
        visit(index + 1);
    }
}

}  // namespace

CrosshairComposition compose_crosshair(const CrosshairInputs& in) {
    const auto& frames = in.frames;
    const auto& look = in.appearance;
    if (!look.visible || frames.frames.empty() || frames.width == 0 || frames.height == 0) return CrosshairHidden{};
    const bool outlined = look.outlineColor && (*look.outlineColor >> 24) != 0;
    const std::uint64_t source_w = frames.width, source_h = frames.height;
    // The 2 leaves space for an outline, and is counted even when none is drawn.
    if (!picture_size_allowed(source_w + 2, source_h + 2)) return CrosshairTooLarge{source_w, source_h};

    // Taken from the first frame whichever one is shown, so the aim point doesn't jump between
    // frames.
    Anchor anchor = find_anchor(frames.frames.front(), frames.width, frames.height);
    const RgbaFrame& current =
        in.frame_index < frames.frames.size() ? frames.frames[in.frame_index] : frames.frames.front();

    // Working picture: the frame, cut or padded with transparency to width * height.
    std::vector<std::uint8_t> work(source_w * source_h * 4, 0);
    std::copy_n(current.pixels.begin(), std::min(work.size(), current.pixels.size()), work.begin());

    // The order matters: the mask also colours the pixels that thickening added, and the outline
    // comes after both so that it surrounds the thickened shape and keeps its own colour.
    const std::uint32_t t = round_to<std::uint32_t>(look.thickness);
    if (t != 0) work = dilate(work, frames.width, frames.height, t);
    if (look.colorMask) apply_colour_mask(work, *look.colorMask);
    std::uint64_t W = source_w, H = source_h;
    if (outlined) {
        work = add_outline(work, frames.width, frames.height, *look.outlineColor);
        W += 2;
        H += 2;
        // The outline's margin moved the picture by one pixel, so the anchor, and the box below,
        // move with it.
        anchor.x += 1.0;
        anchor.y += 1.0;
    }

    Box box{0, 0, W, H};
    if (auto found = opaque_box(frames)) {
        box = *found;
        if (outlined) {
            box.min_x += 1;
            box.min_y += 1;
            box.max_x += 1;
            box.max_y += 1;
        }
    }

    // fmax also replaces a NaN scale, and the floor keeps the division by s in the resampling away
    // from zero.
    const double s = std::fmax(look.scale, 0.0001);
    const std::uint64_t sw = std::max<std::uint64_t>(1, round_u32(s * static_cast<double>(W)));
    const std::uint64_t sh = std::max<std::uint64_t>(1, round_u32(s * static_cast<double>(H)));
    const std::uint64_t pad_x = axis_pad(anchor.x, static_cast<double>(box.min_x), static_cast<double>(box.max_x), s, sw);
    const std::uint64_t pad_y = axis_pad(anchor.y, static_cast<double>(box.min_y), static_cast<double>(box.max_y), s, sh);
    const AxisPlacement px = snap_axis(anchor.x, s, sw + 2 * pad_x);
    const AxisPlacement py = snap_axis(anchor.y, s, sh + 2 * pad_y);

    // The window must hold the whole ring as well, so its side is at least twice the outer radius
    // plus a margin.
    const std::uint64_t room = in.ring.enabled ? ceil_u32(2.0 * std::max(1.0, in.ring.maxRadius + in.ring.thickness)) + 8 : 8;
    // A doubled column or row takes one more window pixel than the canvas has.
    const std::uint64_t cx = px.size + (px.doubled ? 1 : 0);
    const std::uint64_t cy = py.size + (py.doubled ? 1 : 0);
    const std::uint64_t ww = std::max<std::uint64_t>(std::max(cx + 8, room), 1);
    const std::uint64_t wh = std::max<std::uint64_t>(std::max(cy + 8, room), 1);
    // Scaling can make a small source huge, so the final size is checked before it is narrowed to
    // 32 bits and allocated.
    if (!picture_size_allowed(ww, wh)) return CrosshairTooLarge{ww, wh};

    const auto ox = round_to<std::int32_t>(static_cast<double>(ww) * 0.5 - static_cast<double>(cx) * 0.5);
    const auto oy = round_to<std::int32_t>(static_cast<double>(wh) * 0.5 - static_cast<double>(cy) * 0.5);
    CrosshairPicture picture;
    picture.width = static_cast<std::uint32_t>(ww);
    picture.height = static_cast<std::uint32_t>(wh);
    picture.anchor_x = px.anchor + ox;
    picture.anchor_y = py.anchor + oy;
    // Puts the anchor on the screen centre plus the offset. For a 17-wide canvas with pixel 8
    // doubled, the window is 26 wide, ox is 4 and the anchor is 13. On a screen 1920 wide x is
    // 947, and the two copies show at 959 and 960, either side of the centre.
    picture.x = round_to<std::int32_t>(in.screen.width * 0.5 + look.offsetX - picture.anchor_x);
    picture.y = round_to<std::int32_t>(in.screen.height * 0.5 + look.offsetY - picture.anchor_y);
    picture.rgba.assign(ww * wh * 4, 0);

    // Resampling. Each canvas column's source column and window columns are
    // worked out once; canvas rows that read the same source row give the same
    // window row, so a row is built once and copied.
    const auto source_index = [s](std::uint64_t canvas, std::uint64_t size, double anchor0) {
        // Samples at the canvas pixel's middle, with the canvas centre mapped to the anchor. For
        // size 17, scale 1 and anchor 8.5, canvas pixel 8 reads source pixel 8.
        return std::floor(((static_cast<double>(canvas) + 0.5) - static_cast<double>(size) * 0.5) / s + anchor0);
    };
    struct Column {
        std::uint64_t source;
        std::int64_t first, second;  // window columns, -1 when none
    };
    std::vector<Column> columns;
    columns.reserve(px.size);
    for (std::uint64_t c = 0; c < px.size; ++c) {
        const double sx = source_index(c, px.size, anchor.x);
        // Padding columns fall outside the source and stay transparent. The test comes before the
        // cast to unsigned, and written this way it drops NaN too.
        if (!(sx >= 0.0 && sx < static_cast<double>(W))) continue;
        Column column{static_cast<std::uint64_t>(sx), -1, -1};
        for_targets(static_cast<std::int64_t>(c), px, [&](std::int64_t col) {
            const std::int64_t x = col + ox;
            if (x < 0 || x >= static_cast<std::int64_t>(ww)) return;
            (column.first < 0 ? column.first : column.second) = x;
        });
        if (column.first >= 0) columns.push_back(column);
    }
    // Opacity is worked out once per alpha value; the clamp keeps an opacity above 1 from wrapping
    // around.
    std::uint8_t alpha_of[256];
    for (int a = 0; a < 256; ++a)
        alpha_of[a] = static_cast<std::uint8_t>(std::clamp(round_to<std::int32_t>(a * look.opacity), 0, 255));
    std::vector<std::uint8_t> row_pixels(ww * 4);
    std::optional<std::uint64_t> built_row;
    bool row_empty = true;
    for (std::uint64_t r = 0; r < py.size; ++r) {
        const double sy = source_index(r, py.size, anchor.y);
        if (!(sy >= 0.0 && sy < static_cast<double>(H))) continue;
        const auto source_row = static_cast<std::uint64_t>(sy);
        // Source rows never go backwards as r grows, so comparing with the last built row is
        // enough.
        if (built_row != source_row) {
            built_row = source_row;
            row_empty = true;
            std::fill(row_pixels.begin(), row_pixels.end(), 0);
            const std::uint8_t* line = &work[source_row * W * 4];
            for (const Column& column : columns) {
                const std::uint8_t* src = line + column.source * 4;
                if (src[3] == 0) continue;
                const std::uint8_t a = alpha_of[src[3]];
                if (a == 0) continue;
                row_empty = false;
                const std::uint8_t pixel[4] = {src[0], src[1], src[2], a};
                std::copy_n(pixel, 4, &row_pixels[static_cast<std::uint64_t>(column.first) * 4]);
                if (column.second >= 0) std::copy_n(pixel, 4, &row_pixels[static_cast<std::uint64_t>(column.second) * 4]);
            }
        }
        // The picture starts out all zero, so an empty row needs no copy.
        if (row_empty) continue;
        for_targets(static_cast<std::int64_t>(r), py, [&](std::int64_t row) {
            const std::int64_t y = row + oy;
            if (y < 0 || y >= static_cast<std::int64_t>(wh)) return;
            std::copy(row_pixels.begin(), row_pixels.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::uint64_t>(y) * ww * 4));
        });
    }

    const std::uint32_t g = round_to<std::uint32_t>(look.gap);
    // The gap is cut after scaling, as a square of window pixels around the anchor.
    if (g != 0) {
        const std::int64_t gs = std::max<std::int64_t>(1, round_to<std::int32_t>(s * g));
        // The side is rounded up to even so that the cut is symmetric about the anchor's edge.
        // Scale 1 with gap 3 gives half = 2, so anchor 13 clears columns 11 to 14.
        const std::int64_t half = (gs + (gs & 1)) / 2;
        const std::int64_t gx = round_to<std::int64_t>(picture.anchor_x);
        const std::int64_t gy = round_to<std::int64_t>(picture.anchor_y);
        // Clipped to the picture, so a gap larger than the window clears all of it and writes
        // nothing outside.
        const std::int64_t row0 = std::max<std::int64_t>(0, gy - half);
        const std::int64_t row1 = std::min<std::int64_t>(static_cast<std::int64_t>(wh), gy + half);
        const std::int64_t col0 = std::max<std::int64_t>(0, gx - half);
        const std::int64_t col1 = std::min<std::int64_t>(static_cast<std::int64_t>(ww), gx + half);
        for (std::int64_t row = row0; row < row1; ++row)
            for (std::int64_t col = col0; col < col1; ++col)
                std::fill_n(&picture.rgba[(static_cast<std::uint64_t>(row) * ww + static_cast<std::uint64_t>(col)) * 4], 4, 0);
    }
    return picture;
}

}  // namespace pexlor::overlay
