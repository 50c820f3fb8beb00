#include "overlay/radar/radar_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "core/common/numeric.hpp"
#include "core/raster/fill_pixels.hpp"
#include "core/raster/raster.hpp"
#include "overlay/radar/bars_style.hpp"
#include "overlay/radar/dot_lines.hpp"
#include "overlay/radar/prepared_bar.hpp"
#include "overlay/radar/spectrum_style.hpp"

namespace pexlor::overlay::radar {

using core::RgbaColor;
using core::saturate_cast;

namespace {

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
            put_pixel(bgra, partial_at[i], a != 0 ? on_clear.at(a, writer) : 0u);
        }
    }
    core::Raster one{std::vector<std::uint8_t>(4, 0), 1, 1};
    // Most such pixels are one bar over a ring pixel, and a ring has few alphas.
    constexpr std::size_t kKept = 512;
    std::array<std::uint64_t, kKept> kept_key;
    std::array<std::uint32_t, kKept> kept_bgra;
    std::array<bool, kKept> kept{};
    const RgbaColor tick = scene.ticks[0].colour;
    for (const auto& pixel : cache.layered) {
        if (pixel.layers == 1 && pixel.tick_alpha == 0) {
            const SectorBar& bar = scene.bars[cache.layers[pixel.first_layer].bar];
            const std::uint8_t a = alpha_of(cache.layers[pixel.first_layer].cover * static_cast<double>(bar.alpha));
            const std::uint64_t key = (std::uint64_t{pixel.under} << 32) | with_alpha(bar.colour, a);
            const std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 55;
            if (kept[slot] && kept_key[slot] == key) {
                put_pixel(bgra, pixel.at, kept_bgra[slot]);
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
        if (pixel.tick_alpha != 0) core::blend_pixel(one, 0, 0, with_alpha(tick, pixel.tick_alpha));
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

// The whole rows, each band started from its still parts and drawn on as
// the rule reads, in a small buffer that stays in the cache, then converted
// into the window's bytes.
void draw_whole_rows(RadarBuffers& buffers, const AudioOverlay& audio, const Panel& panel, const RadarScene* scene,
                     const std::vector<DotLine>& lines) {
    const RadarCache& cache = buffers.cache;
    const auto side = static_cast<std::uint32_t>(cache.whole_row.size());
    DrawnTiles drawn = cache.whole_marks;
    // Only the few bars that reach these rows are prepared.
    auto& bars = buffers.whole_row_bars;
    if (scene) bars.resize(scene->bars.size());
    std::size_t still_at = 0;
    for_each_whole_band(cache.whole_row, [&](std::int64_t top, std::uint32_t height) {
        buffers.band.height = height;
        const std::size_t bytes = std::size_t{side} * buffers.band.height * 4;
        std::memcpy(buffers.band.pixels.data(), cache.whole_still.data() + still_at, bytes);
        still_at += bytes;
        const PictureRows rows{buffers.band, top};
        if (scene) {
            draw_radar_scene(
                rows, drawn, *scene, cache.bar_rows, [](std::size_t) {},
                [&](std::size_t i) {
                    const SectorBar& bar = scene->bars[i];
                    if (!bars[i]) bars[i].emplace(bar);
                    bars[i]->relight(bar.alpha, bar.colour);
                    bars[i]->draw(rows, drawn);
                },
                false);
        } else {
            // the bars style's base line is among the still parts
            draw_lines(rows, drawn, std::vector<DotLine>(lines.begin() + (cache.look.style == RadarStyle::bars ? 1 : 0), lines.end()));
        }
        draw_direction_arrow(rows, drawn, audio, panel);
        draw_centre_dot(rows, drawn, audio, panel);
        convert_drawn_band(buffers.band, static_cast<std::size_t>(top), drawn, buffers.drawn, cache.writer, buffers.bgra);
    });
    buffers.drawn = std::move(drawn);
}

}  // namespace

void draw_pass(RadarBuffers& buffers, const AudioOverlay& audio) {
    const Panel panel = panel_of(audio, picture_side(audio));
    switch (buffers.cache.look.style) {
        case RadarStyle::radar: {
            const RadarScene scene = radar_scene(audio, panel);
            draw_bars_over_still(buffers.cache, scene, buffers.bgra.data());
            draw_whole_rows(buffers, audio, panel, &scene, {});
            break;
        }
        case RadarStyle::bars:
        case RadarStyle::spectrum: {
            const bool bars = buffers.cache.look.style == RadarStyle::bars;
            std::vector<DotLine> lines = bars ? bars_style_lines(audio, panel) : spectrum_rays(audio, panel);
            // the bars style's base line is one of the still parts
            const auto first_changing = lines.begin() + (bars ? 1 : 0);
            draw_lines_over_still(buffers.cache, std::vector<DotLine>(first_changing, lines.end()), buffers.bgra.data());
            draw_whole_rows(buffers, audio, panel, nullptr, lines);
            break;
        }
    }
}

}  // namespace pexlor::overlay::radar
