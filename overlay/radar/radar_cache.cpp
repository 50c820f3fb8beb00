#include "overlay/radar/radar_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <span>

#include "core/common/numeric.hpp"
#include "core/raster/raster.hpp"
#include "overlay/paint/paint.hpp"
#include "overlay/radar/bars_style.hpp"
#include "overlay/radar/dot_lines.hpp"
#include "overlay/radar/guide_rings.hpp"
#include "overlay/radar/prepared_bar.hpp"
#include "overlay/radar/spectrum_style.hpp"

namespace pexlor::overlay {

void OnClearBgra::learn(std::uint8_t alpha, const core::PremultipliedBgraWriter& writer) {
    core::Raster clear{std::vector<std::uint8_t>(4, 0), 1, 1};
    core::blend_pixel(clear, 0, 0, colour_ | (static_cast<core::RgbaColor>(alpha) << 24));
    std::uint8_t out[4];
    writer.write(clear.pixels, out);
    std::memcpy(&values_[alpha], out, 4);
    known_[alpha] = true;
}

OnClearBgra& RadarCache::on_clear_for(core::RgbaColor colour) {
    // Colours come from a line of at most 256 steps; a look that somehow
    // yields more starts over rather than grow without end.
    if (on_clear.size() >= 4096) on_clear.clear();
    return on_clear.try_emplace(colour & 0x00FFFFFFu, colour).first->second;
}

namespace radar {

using core::RgbaColor;
using core::saturate_cast;

RadarLook look_of(const AudioOverlay& audio) {
    RadarLook look;
    look.style = style_of(audio.style);
    look.size_bits = std::bit_cast<std::uint64_t>(guarded_size(audio));
    look.opacity_bits = std::bit_cast<std::uint64_t>(std::clamp(audio.opacity, 0.0, 1.0));
    look.slices = guarded_slices(audio) / 2;
    look.sector_bars = guarded_sector_bars(audio);
    look.colour = audio.colour;
    look.accent = audio.accentColour & 0x00FFFFFFu;
    look.centre_dot = audio.centerDot;
    return look;
}

namespace {

// The rows a pass draws whole, band by band: where something that moves
// with the frame is drawn after the part a frame changes (the arrow; the
// dot and the left and right ticks lie in its rows too), a pixel's blends cannot be
// taken apart into the still parts and the frame's, so there everything is
// drawn as the rule reads.
std::vector<std::uint8_t> rows_drawn_whole(const Panel& p, std::uint32_t side) {
    std::vector<std::uint8_t> whole(side, 0);
    // the rows capsule looks at for the arrow (half width 1.5 and its soft
    // edge), which hold the dot's and the left and right ticks' too
    const auto from = std::max<std::int64_t>(0, floor_to_int(p.c - 2.5));
    const auto to = std::min<std::int64_t>(side - 1, ceil_to_int(p.c + 2.5));
    if (from <= to) std::fill(whole.begin() + from, whole.begin() + to + 1, std::uint8_t{1});
    return whole;
}

// The alpha the upright ticks blend at each pixel outside the whole rows,
// 0 where they blend nothing. They are drawn after the bars, and they lie
// far apart: no pixel gets both.
std::vector<std::uint8_t> upright_tick_alphas(const RadarScene& scene, const std::vector<std::uint8_t>& whole_row) {
    const std::size_t side = whole_row.size();
    std::vector<std::uint8_t> alphas(side * side, 0);
    for (const auto& [x0, y0, x1, y1, thickness, colour] : upright_ticks(scene))
        visit_capsule(0, static_cast<std::int64_t>(side) - 1, static_cast<std::int64_t>(side), x0, y0, x1, y1, thickness,
                      static_cast<std::uint8_t>(colour >> 24), [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) {
                          if (!whole_row[static_cast<std::size_t>(y)])
                              alphas[static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x)] = alpha;
                      });
    return alphas;
}

// Splits the bars' pixels outside the whole rows into those each bar sets
// alone over clear pixels and those blended layer by layer, a tick's
// among them.
void prepare_bar_pixels(RadarCache& cache, const RadarScene& scene, core::Raster& still,
                        const std::vector<std::uint8_t>& tick_alphas) {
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
    const auto alone = [&](std::uint32_t at) {
        return reached[at] == 1 && tick_alphas[at] == 0 && still.pixels[std::size_t{at} * 4 + 3] == 0;
    };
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
            cache.layered.push_back({layer.at, under, static_cast<std::uint32_t>(cache.layers.size()), 0, tick_alphas[layer.at]});
        }
        ++cache.layered.back().layers;
        cache.layers.push_back({layer.bar, layer.cover});
    }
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

}  // namespace

// A new look: the still parts drawn and converted, the window set to them.
// Only the pixels the still parts may set are converted and cleared: the
// rest of the picture is clear, and the window's bytes there are left to
// what each pass puts back or sets anew.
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
    buffers.whole_row_bars.clear();
    cache.writer = core::PremultipliedBgraWriter(std::clamp(audio.opacity, 0.0, 1.0));
    core::Raster& still = cache.picture;  // all zero between looks
    if (still.width != side || still.pixels.size() != bytes) still = {std::vector<std::uint8_t>(bytes, 0), side, side};
    if (!recolour) {
        cache.whole_row = rows_drawn_whole(panel, side);
        cache.row_nearest.assign(side, std::numeric_limits<double>::infinity());
        cache.stamped.clear();
        cache.bars.clear();
        cache.bar_rows.clear();
        cache.layered.clear();
        cache.layers.clear();
        cache.still.assign(bytes, 0);
        buffers.bgra.assign(bytes, 0);
        buffers.drawn = DrawnTiles(side, side);
        buffers.band = {std::vector<std::uint8_t>(std::size_t{side} * (1u << DrawnTiles::kShift) * 4, 0), side,
                        1u << DrawnTiles::kShift};
        // Neighbouring lines a few pixels apart at their closest, beyond their
        // reach (radius 1.5 at most) and the slack of what each keeps.
        cache.lines_apart = false;
        if (look.style == RadarStyle::bars)
            cache.lines_apart = (panel.R - 8.0) / 32.0 > 6.0;
        else if (look.style == RadarStyle::spectrum)
            cache.lines_apart = 2.0 * 0.28 * panel.R * std::sin(kPi / 24.0) > 8.0;
    }
    // Where the still parts lie is worked out once per layout: the rings'
    // blends in drawing order, replayed in each new colour, and the boxes
    // capsule looks at for the ticks and the bars style's base line.
    auto& ring_blends = cache.ring_blends;
    std::vector<std::uint32_t> reach, boxes;
    const auto add_box = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        x0 = std::max<std::int64_t>(x0, 0), x1 = std::min<std::int64_t>(x1, side - 1);
        for (auto y = std::max<std::int64_t>(y0, 0); y <= std::min<std::int64_t>(y1, side - 1); ++y)
            for (auto x = x0; x <= x1; ++x) boxes.push_back(static_cast<std::uint32_t>(y * side + x));
    };
    const auto add_blend = [&](std::int64_t x, std::int64_t y, std::uint8_t alpha) {
        if (alpha != 0 && x >= 0 && y >= 0 && x < side && y < side)
            ring_blends.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), alpha, false});
    };
    const PictureRows all{still};
    if (!recolour) {
        ring_blends.clear();
        if (look.style == RadarStyle::radar) {
            for (const double r : guide_ring_radii(panel)) SoftRing(panel.c, r, panel.base).visit(all, add_blend);
        } else if (look.style == RadarStyle::spectrum) {
            for (const double r : guide_ring_radii(panel)) visit_hard_ring(all, panel.c, r, add_blend);
        }
    }
    OneColourBlender ring_blender(panel.base);
    const PictureRows lit{cache.lit};
    // boxes wholly in the whole rows are drawn there each pass anyway
    const bool draw_boxes = !recolour || cache.boxes_outside;
    if (recolour) {
        for (std::size_t i = 0; i < ring_blends.size(); ++i)
            if (const std::uint32_t slot = cache.ring_slot[i]; slot != RadarCache::kNowhere)
                ring_blender.blend_known(lit, slot, 0, ring_blends[i].alpha, ring_blends[i].onto_clear);
        // the boxes are drawn over in the picture
        for (std::size_t i = 0; i < (draw_boxes ? cache.box_at.size() : 0); ++i)
            if (const std::uint32_t slot = cache.box_slot[i]; slot != RadarCache::kNowhere)
                std::memcpy(still.pixels.data() + std::size_t{cache.box_at[i]} * 4, lit.at(slot, 0), 4);
    } else {
        for (auto& blend : ring_blends) {
            blend.onto_clear = all.at(blend.x, blend.y)[3] == 0;
            ring_blender.blend_known(all, blend.x, blend.y, blend.alpha, blend.onto_clear);
        }
    }
    if (look.style == RadarStyle::radar) {
        const RadarScene scene = radar_scene(audio, panel);
        if (recolour) {
            for (std::size_t i = 0; i < cache.layered.size(); ++i) {
                const std::uint32_t slot = cache.layered_slot[i];
                cache.layered[i].under = 0;
                if (slot != RadarCache::kNowhere) std::memcpy(&cache.layered[i].under, lit.at(slot, 0), 4);
            }
        } else {
            prepare_bar_pixels(cache, scene, still, upright_tick_alphas(scene, cache.whole_row));
        }
        // The upright ticks are drawn after the bars: where no bar reaches
        // them they are still parts, elsewhere blended over the bars' layers.
        if (draw_boxes) {
            DrawnTiles unused(side, side);
            for (const Capsule& tick : upright_ticks(scene)) {
                const auto& [x0, y0, x1, y1, thickness, colour] = tick;
                const double m = std::max(thickness * 0.5, 0.5) + 1.0;  // as capsule works it out
                if (!recolour)
                    add_box(floor_to_int(std::min(x0, x1) - m), floor_to_int(std::min(y0, y1) - m),
                            ceil_to_int(std::max(x0, x1) + m), ceil_to_int(std::max(y0, y1) + m));
                capsule(all, unused, tick);
            }
        }
    } else if (look.style == RadarStyle::bars && draw_boxes) {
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
    const auto set_still = [&](std::uint32_t at, std::uint32_t straight) {
        const std::uint32_t value = converted(straight);
        put_pixel(cache.still.data(), at, value);
        put_pixel(bgra, at, value);
        seen |= value;
    };
    std::uint32_t straight;
    if (recolour) {
        for (std::size_t i = 0; i < (draw_boxes ? cache.box_at.size() : 0); ++i) {
            std::uint8_t* p = still.pixels.data() + std::size_t{cache.box_at[i]} * 4;
            if (const std::uint32_t slot = cache.box_slot[i]; slot != RadarCache::kNowhere) std::memcpy(lit.at(slot, 0), p, 4);
            std::memset(p, 0, 4);
        }
        for (std::size_t i = 0; i < cache.still_at.size(); ++i) {
            std::memcpy(&straight, lit.at(static_cast<std::int64_t>(i), 0), 4);
            set_still(cache.still_at[i], straight);
        }
        std::fill(cache.lit.pixels.begin(), cache.lit.pixels.end(), std::uint8_t{0});
    } else {
        std::sort(boxes.begin(), boxes.end());
        boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
        reach = boxes;
        for (const auto& blend : ring_blends) reach.push_back(std::uint32_t{blend.y} * side + blend.x);
        std::sort(reach.begin(), reach.end());
        reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
        cache.still_at.clear();
        cache.still_at_whole.clear();
        // the whole rows start from their own still parts each pass
        for (const std::uint32_t at : reach) (cache.whole_row[at / side] ? cache.still_at_whole : cache.still_at).push_back(at);
        for (const std::uint32_t at : cache.still_at) {
            std::memcpy(&straight, still.pixels.data() + std::size_t{at} * 4, 4);
            set_still(at, straight);
        }
        for (const auto* pixels : {&cache.still_at, &cache.still_at_whole})
            for (const std::uint32_t at : *pixels) put_pixel(still.pixels.data(), at, 0);
        const auto slot_of = [&](std::uint32_t at) {
            const auto found = std::lower_bound(cache.still_at.begin(), cache.still_at.end(), at);
            return found != cache.still_at.end() && *found == at ? static_cast<std::uint32_t>(found - cache.still_at.begin())
                                                                  : RadarCache::kNowhere;
        };
        cache.ring_slot.clear();
        for (const auto& blend : ring_blends) cache.ring_slot.push_back(slot_of(std::uint32_t{blend.y} * side + blend.x));
        cache.layered_slot.clear();
        for (const auto& pixel : cache.layered) cache.layered_slot.push_back(slot_of(pixel.at));
        cache.box_at = std::move(boxes);
        cache.box_slot.clear();
        for (const std::uint32_t at : cache.box_at) cache.box_slot.push_back(slot_of(at));
        cache.boxes_outside = std::ranges::any_of(cache.box_slot, [](std::uint32_t slot) { return slot != RadarCache::kNowhere; });
        cache.lit = {std::vector<std::uint8_t>(cache.still_at.size() * 4, 0), static_cast<std::uint32_t>(cache.still_at.size()), 1};
    }
    cache.still_clear = seen == 0;
    prepare_whole_rows(cache, audio, panel);
    cache.valid = true;
}

namespace {

// What comes first in the whole rows and no frame changes (the guide
// rings, the bars style's base line): drawn once per look, band by band,
// with the tiles it marks.
void prepare_whole_rows(RadarCache& cache, const AudioOverlay& audio, const Panel& panel) {
    const auto side = static_cast<std::uint32_t>(cache.whole_row.size());
    cache.whole_marks = DrawnTiles(side, side);
    cache.whole_still.clear();
    for_each_whole_band(cache.whole_row, [&](std::int64_t top, std::uint32_t height) {
        core::Raster band{std::vector<std::uint8_t>(std::size_t{side} * height * 4, 0), side, height};
        const PictureRows rows{band, top};
        if (cache.look.style == RadarStyle::radar) {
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
        } else if (cache.look.style == RadarStyle::bars) {
            draw_lines(rows, cache.whole_marks, {bars_style_lines(audio, panel).front()});
        } else {
            draw_spectrum_rings(rows, cache.whole_marks, panel, [&](double r) { hard_ring_rows(rows, panel.c, r, panel.base); });
        }
        cache.whole_still.insert(cache.whole_still.end(), band.pixels.begin(), band.pixels.end());
    });
}

}  // namespace

}  // namespace radar
}  // namespace pexlor::overlay
