/*
 * Draws the lens picture on the processor, one screen pixel at a time. draw_lens fixes the size,
 * then maps each pixel inside the shape back through the zoom and the window's scale to a spot in
 * the captured region, and mixes the four texels around it. Pixels without a source stay
 * transparent, and the ring goes on last, over the image. The result carries the screen position
 * that puts the picture's middle on the lens centre.
 */
#include "overlay/magnifier/lens_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::overlay {

namespace {

struct Texel {
    double b = 0.0, g = 0.0, r = 0.0;
};

// Outside the region bytes a texel is black.
Texel texel(const LensPicture& lens, std::uint32_t column, std::uint32_t row) {
    // Widened to 64 bits before multiplying, so a large row times pitch cannot wrap round and pass
    // the bounds check below.
    const std::uint64_t offset = static_cast<std::uint64_t>(row) * lens.row_pitch + static_cast<std::uint64_t>(column) * 4;
    if (offset + 4 > lens.region.size()) return {};
    const auto* p = lens.region.data() + offset;
    return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

std::uint8_t mix(double p00, double p10, double p01, double p11, double fx, double fy) {
    const double top = p00 + (p10 - p00) * fx;
    const double bottom = p01 + (p11 - p01) * fx;
    return static_cast<std::uint8_t>(std::clamp(std::round(top + (bottom - top) * fy), 0.0, 255.0));
}

struct Axis {
    std::uint32_t i0, i1;
    double f;
};

// Needs t of at least 0 and an extent of at least 1, which draw_lens checks first. With extent 4,
// t 1.25 gives texels 1 and 2 at 0.25, while t 3.6 is held to 3 and uses texel 3 twice, so nothing
// past the edge is read.
Axis bilinear_axis(double t, std::uint32_t extent) {
    const double clamped = std::min(t, static_cast<double>(extent - 1));
    const auto i0 = static_cast<std::uint32_t>(std::floor(clamped));
    return {i0, std::min(i0 + 1, extent - 1), clamped - i0};
}

void draw_round_ring(core::Raster& picture, double c, double r, core::RgbaColor colour) {
    // The band reaches one pixel to either side of the radius; the floor at 0 keeps a tiny radius
    // from squaring a negative inner edge into a hole.
    const double inner = std::max(0.0, r - 1.0);
    const double outer = r + 1.0;
    const auto first = static_cast<std::int64_t>(std::floor(c - outer));
    const auto last = static_cast<std::int64_t>(std::ceil(c + outer));
    for (std::int64_t iy = first; iy <= last; ++iy)
        for (std::int64_t ix = first; ix <= last; ++ix) {
            const double d2 = (ix - c) * (ix - c) + (iy - c) * (iy - c);
            if (d2 >= inner * inner && d2 <= outer * outer)
                core::blend_pixel(picture, static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy), colour);
        }
}

}  // namespace

std::variant<LensDrawing, LensTooLarge> draw_lens(const MagnifierSettings& settings, LensCentre centre,
                                                  const LensPicture& lens) {
    const double size = lens_size(settings);
    const double zoom = lens_zoom(settings);
    const double ceiled = std::ceil(size);
    constexpr double kMaxSide = std::numeric_limits<std::uint32_t>::max();
    // Limited before the conversion, since casting a double beyond the integer's range is
    // undefined. The 8 extra pixels leave room for the ring: size 200 gives side 208, centre 104
    // and a ring from 3 to 205.
    const std::uint64_t side = static_cast<std::uint64_t>(std::min(ceiled, kMaxSide)) + 8;
    // An unbounded size setting must not make a picture that cannot be held.
    if (!picture_size_allowed(side, side)) return LensTooLarge{side};
    const auto w = static_cast<std::uint32_t>(side);
    core::Raster picture{std::vector<std::uint8_t>(static_cast<std::size_t>(w) * w * 4, 0), w, w};
    const double r = size / 2.0;
    const double c = w / 2.0;
    // Surface pixels per unit of window width, which differ from 1 when the captured surface and
    // the window's bounds have different sizes.
    const double sx = lens.window_width > 0 ? lens.surface_width / lens.window_width : 1.0;
    const double sy = lens.window_height > 0 ? lens.surface_height / lens.window_height : 1.0;

    for (std::uint32_t y = 0; y < w; ++y) {
        const double dy = (y + 0.5) - c;
        for (std::uint32_t x = 0; x < w; ++x) {
            const double dx = (x + 0.5) - c;
            const bool inside = settings.square ? std::abs(dx) <= r && std::abs(dy) <= r : dx * dx + dy * dy <= r * r;
            if (!inside) continue;
            // From lens to screen, to window, to surface, to region. At zoom 2, with centre 500,
            // window at 100, scale 1 and region starting at 350, dx 20 gives 10 + 500 - 100 - 350
            // = 60.
            const double u = ((dx / zoom + centre.x) - lens.window_x) * sx - lens.region_x;
            const double v = ((dy / zoom + centre.y) - lens.window_y) * sy - lens.region_y;
            // Past the captured region the game shows through.
            if (!(u >= 0 && u < lens.region_width && v >= 0 && v < lens.region_height)) continue;
            const Axis ax = bilinear_axis(u, lens.region_width);
            const Axis ay = bilinear_axis(v, lens.region_height);
            const Texel p00 = texel(lens, ax.i0, ay.i0), p10 = texel(lens, ax.i1, ay.i0);
            const Texel p01 = texel(lens, ax.i0, ay.i1), p11 = texel(lens, ax.i1, ay.i1);
            auto* out = picture.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            // The capture stores blue first and the picture wants red first, so the channels swap
            // places here.
            out[0] = mix(p00.r, p10.r, p01.r, p11.r, ax.f, ay.f);
            out[1] = mix(p00.g, p10.g, p01.g, p11.g, ax.f, ay.f);
            out[2] = mix(p00.b, p10.b, p01.b, p11.b, ax.f, ay.f);
            out[3] = 255;
        }
    }
    if (settings.showRing) {
        if (settings.square)
            core::ring_square(picture, c, c, r, 2.0, settings.ringColour);
        else
            draw_round_ring(picture, c, r, settings.ringColour);
    }
    // A fixed lens's centre comes from hand-editable settings: saturated, NaN as 0.
    return LensDrawing{core::round_to<std::int32_t>(centre.x - c), core::round_to<std::int32_t>(centre.y - c),
                       std::move(picture)};
}

}  // namespace pexlor::overlay
