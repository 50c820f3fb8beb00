#pragma once
// What every radar style shares: the panel's size and centre, its colours,
// the band groups a side's levels are read in, the direction arrow.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>

#include "core/raster/raster_types.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

// Value in 0..1 of band group k of `groups` over a side's levels (floor -80 dB).
float band_group_value(std::span<const float> levels, std::size_t k, std::size_t groups);

}  // namespace pexlor::overlay

namespace pexlor::overlay::radar {

inline constexpr double kPi = std::numbers::pi;

inline core::RgbaColor with_alpha(core::RgbaColor colour, std::uint8_t alpha) {
    return (colour & 0x00FFFFFFu) | (static_cast<core::RgbaColor>(alpha) << 24);
}

// The drawing's own guard on a payload's size, slices and bars per slice,
// wide enough for any panel it can draw. Users reach only the store's
// narrower rule (core/store/audio_normalizer.cpp: a size of 160 to 400, 4, 8,
// 12 or 16 slices, 3, 5 or 7 bars); this keeps any other payload drawable.
inline double guarded_size(const AudioOverlay& audio) { return std::clamp(audio.size, 64.0, 1024.0); }
inline std::uint64_t guarded_slices(const AudioOverlay& audio) {
    return std::clamp<std::uint64_t>(audio.slices, 4, 24);
}
inline std::uint64_t guarded_sector_bars(const AudioOverlay& audio) {
    return std::clamp<std::uint64_t>(audio.sectorBars, 2, 9);
}

// The style a payload's number names: 1 bars, 2 radar, anything else the spectrum.
RadarStyle style_of(std::uint8_t style);

// The picture's side: the clamped size rounded up, plus 8.
std::uint32_t picture_side(const AudioOverlay& audio);

struct Panel {
    double c = 0.0;  // centre, both axes
    double R = 0.0;  // radius
    core::RgbaColor base = 0;    // alpha bits clear
    core::RgbaColor accent = 0;  // alpha bits clear
};
Panel panel_of(const AudioOverlay& audio, std::uint32_t side);

// The colour a value v in 0..1 gives, between base and accent, alpha bits clear.
core::RgbaColor colour_for(core::RgbaColor base, core::RgbaColor accent, float v);

// The radar and spectrum styles' guide rings: R/3, 2R/3 and R.
std::array<double, 3> guide_ring_radii(const Panel& p);

// A line of dots: every pixel within sqrt(radius2) of one of its points.
struct DotLine {
    double x0, y0, x1, y1, radius2;
    core::RgbaColor colour;
    std::uint8_t alpha;

    friend bool operator==(const DotLine&, const DotLine&) = default;
};

// A paint_capsule stroke.
struct Capsule {
    double x0, y0, x1, y1, thickness;
    core::RgbaColor colour;

    friend bool operator==(const Capsule&, const Capsule&) = default;
};

// The arrow towards the frame's direction; none when it would be half a pixel or less.
std::optional<Capsule> direction_arrow(const AudioOverlay& audio, const Panel& p);

}  // namespace pexlor::overlay::radar
