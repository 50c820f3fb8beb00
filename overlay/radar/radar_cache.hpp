#pragma once
// What the radar panel keeps from one pass to the next: its still parts,
// converted once per look, and what each pass draws over them.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/raster/color.hpp"
#include "core/raster/raster_types.hpp"
#include "overlay/radar/drawn_tiles.hpp"
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/radar/prepared_bar.hpp"
#include "overlay/radar/radar_drawing.hpp"
#include "overlay/platform/shown_picture.hpp"

namespace pexlor::overlay {

// Everything of the payload the picture depends on except the frame.
struct RadarLook {
    RadarStyle style = RadarStyle::spectrum;
    std::uint64_t size_bits = 0, opacity_bits = 0;  // of the clamped values
    std::uint64_t slices = 0, sector_bars = 0;
    core::RgbaColor colour = 0, accent = 0;
    bool centre_dot = false;

    friend bool operator==(const RadarLook&, const RadarLook&) = default;
};

// The window bytes one colour at each alpha leaves on a clear pixel,
// worked out the first time each is asked for.
class OnClearBgra {
public:
    explicit OnClearBgra(core::RgbaColor colour) : colour_(colour & 0x00FFFFFFu) {}
    std::uint32_t at(std::uint8_t alpha, const core::PremultipliedBgraWriter& writer) {
        if (!known_[alpha]) learn(alpha, writer);
        return values_[alpha];
    }

private:
    void learn(std::uint8_t alpha, const core::PremultipliedBgraWriter& writer);

    core::RgbaColor colour_;
    std::array<bool, 256> known_{};
    std::array<std::uint32_t, 256> values_{};
};

// Where one sector bar lands on clear pixels no other bar reaches: runs at
// its own alpha, and single pixels at a fraction of it.
struct BarPixels {
    std::vector<std::uint32_t> runs;  // first pixel index, count, first, count, ...
    std::vector<std::uint32_t> partial_at;
    std::vector<double> partial_cover;  // radial times angular coverage
};

// A pixel over a guide ring, reached by more than one bar or under an
// upright tick: blended layer by layer.
struct LayeredPixel {
    std::uint32_t at = 0;
    core::RgbaColor under = 0;  // what the still parts drawn before the bars leave there
    std::uint32_t first_layer = 0, layers = 0;
    std::uint8_t tick_alpha = 0;  // the upright tick's blend over the bars, 0 for none
};
struct BarLayer {
    std::uint32_t bar = 0;
    double cover = 0.0;
};

// Inclusive boxes of pixels.
struct StampedBox {
    std::int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};
struct RingBlend {
    std::uint16_t x = 0, y = 0;  // a picture is at most 1032 pixels a side
    std::uint8_t alpha = 0;      // never 0
    // Whether the pixel is still clear when this blend reaches it: the alphas
    // before it alone decide, so a new colour need not look.
    bool onto_clear = false;
};

struct RadarCache {
    bool valid = false;
    RadarLook look;
    core::PremultipliedBgraWriter writer{1.0};
    // The window bytes of the parts no frame changes, outside the whole rows.
    std::vector<std::uint8_t> still;
    // Their straight pixels are drawn here for a new look, then cleared again.
    core::Raster picture;
    // Where they lie, the same for every colour and opacity: each pixel they
    // may set, once, outside the whole rows and in them, and the guide rings'
    // blends in drawing order.
    std::vector<std::uint32_t> still_at, still_at_whole;
    std::vector<RingBlend> ring_blends;
    // For a new colour, the still parts outside the whole rows are drawn in
    // `lit`, one pixel a place of `still_at`, instead of over the whole
    // picture: where each ring blend, each layered pixel and each pixel of
    // the ticks' and base line's boxes (still drawn in `picture`) lies there.
    // A place in no slot: in the whole rows, or reached by no still part.
    static constexpr std::uint32_t kNowhere = std::numeric_limits<std::uint32_t>::max();
    core::Raster lit;
    std::vector<std::uint32_t> ring_slot, layered_slot, box_at, box_slot;
    bool boxes_outside = false;  // some pixel of those boxes lies outside the whole rows
    // Per picture row: set where the row is drawn whole each pass (the arrow
    // and the dot lie there); elsewhere a pass only redraws what the frame
    // changes over `still`.
    std::vector<std::uint8_t> whole_row;
    // The straight pixels the still parts leave in the whole rows, band after
    // band, and the tiles they mark.
    std::vector<std::uint8_t> whole_still;
    DrawnTiles whole_marks;
    // The radar style.
    std::vector<BarPixels> bars;
    std::vector<radar::RowRange> bar_rows;  // the rows each bar looks at
    std::vector<LayeredPixel> layered;
    std::vector<BarLayer> layers;
    // The bars and spectrum styles: what each of the last pass's lines covered.
    std::vector<std::vector<StampedBox>> stamped;
    bool lines_apart = false;  // no two lines can ever share a pixel
    bool still_clear = false;  // `still` is all zero outside the whole rows
    std::vector<double> row_nearest;       // scratch, one a row
    std::vector<double> point_x, point_y;  // scratch, one a point of a line
    // By colour; at most one a step between base and accent colour.
    std::unordered_map<core::RgbaColor, OnClearBgra> on_clear;

    OnClearBgra& on_clear_for(core::RgbaColor colour);
};

// What the panel's picture is made of: the look, the place and the levels
// and direction the frame draws; bit for bit, so a NaN level matches itself.
struct RadarMakings {
    RadarLook look;
    std::int32_t x = 0, y = 0;
    std::vector<float> left, right;
    float direction = 0.0f;

    friend bool operator==(const RadarMakings& a, const RadarMakings& b) {
        const auto same = [](const std::vector<float>& p, const std::vector<float>& q) {
            return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(float)) == 0;
        };
        return a.look == b.look && a.x == b.x && a.y == b.y && same(a.left, b.left) && same(a.right, b.right) &&
               std::bit_cast<std::uint32_t>(a.direction) == std::bit_cast<std::uint32_t>(b.direction);
    }
};

// What a pass keeps for the next: fresh multi-megabyte buffers each pass
// cost more in new pages than the drawing, and redrawing the parts no frame
// changes more than the parts it does.
struct RadarBuffers {
    core::Raster band;               // one band of the rows drawn whole, started from its still parts
    // The bars that reach the rows drawn whole, prepared the first time a
    // pass needs them and relit by the passes after; made anew with the look.
    std::vector<std::optional<radar::PreparedBar>> whole_row_bars;
    std::vector<std::uint8_t> bgra;  // the last pass's window bytes
    DrawnTiles drawn;                // the tiles of the rows drawn whole that the last pass drew into
    RadarCache cache;
    ShownPicture<RadarMakings> shown;
};

namespace radar {

// The runs of rows `whole_row` sets, a band of at most one tile's height at a
// time: visit(top, height).
template <class Visit>
void for_each_whole_band(const std::vector<std::uint8_t>& whole_row, Visit visit) {
    constexpr std::size_t kBand = std::size_t{1} << DrawnTiles::kShift;
    for (std::size_t top = 0; top < whole_row.size();) {
        if (!whole_row[top]) {
            ++top;
            continue;
        }
        std::size_t end = top + 1;
        while (end < whole_row.size() && end - top < kBand && whole_row[end]) ++end;
        visit(static_cast<std::int64_t>(top), static_cast<std::uint32_t>(end - top));
        top = end;
    }
}

RadarLook look_of(const AudioOverlay& audio);

// A new look: the still parts drawn and converted, the window set to them.
void prepare_look(RadarBuffers& buffers, const AudioOverlay& audio, const RadarLook& look);

}  // namespace radar

}  // namespace pexlor::overlay
