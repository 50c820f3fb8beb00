/*
 * Turns an audio payload into the numbers the styles draw from, keeping no state between calls.
 * picture_side comes first, its result gives panel_of the centre, and the Panel then feeds the
 * guide rings and the arrow.
 */
#include "overlay/radar/radar_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/numeric.hpp"

namespace pexlor::overlay {

float band_group_value(std::span<const float> levels, std::size_t k, std::size_t groups) {
    const std::size_t n = levels.size();
    if (n == 0 || groups == 0) return 0.0f;
    // Ten levels in 4 groups: group 1 reads indices 2 to 4. With fewer levels than groups, `from +
    // 1` still leaves a group one level, so neighbours share: of 8 groups over 3 levels, groups 0
    // to 2 all read level 0.
    const std::size_t from = k * n / groups;
    const std::size_t to = std::min(std::max(from + 1, (k + 1) * n / groups), n);
    float maximum = -80.0f;
    for (std::size_t i = from; i < to; ++i)
        if (levels[i] > maximum) maximum = levels[i];  // NaN never compares greater
    // -20 dB gives 0.75; a group holding just NaNs stays at the floor and gives 0.
    return std::clamp((maximum + 80.0f) / 80.0f, 0.0f, 1.0f);
}

}  // namespace pexlor::overlay

namespace pexlor::overlay::radar {

using core::RgbaColor;

RadarStyle style_of(std::uint8_t style) {
    if (style == static_cast<std::uint8_t>(RadarStyle::bars)) return RadarStyle::bars;
    if (style == static_cast<std::uint8_t>(RadarStyle::radar)) return RadarStyle::radar;
    return RadarStyle::spectrum;
}

std::uint32_t picture_side(const AudioOverlay& audio) {
    return core::saturate_cast<std::uint32_t>(std::ceil(guarded_size(audio))) + 8;
}

Panel panel_of(const AudioOverlay& audio, std::uint32_t side) {
    const double S = guarded_size(audio);
    // The centre follows the rounded side, the radius the exact size: 200.5 gives side 209, centre
    // 104.5 and radius 100.25.
    return {static_cast<double>(side) / 2.0, S / 2.0, audio.colour & 0x00FFFFFFu, audio.accentColour & 0x00FFFFFFu};
}

RgbaColor colour_for(RgbaColor base, RgbaColor accent, float v) {
    const auto channel = [](RgbaColor colour, int shift) { return static_cast<float>((colour >> shift) & 0xFFu); };
    RgbaColor out = 0;
    for (const int shift : {0, 8, 16}) {
        const float value = std::roundf(channel(base, shift) + (channel(accent, shift) - channel(base, shift)) * v);
        out |= static_cast<RgbaColor>(std::clamp(value, 0.0f, 255.0f)) << shift;
    }
    return out;
}

std::array<double, 3> guide_ring_radii(const Panel& p) { return {p.R / 3.0, 2.0 * p.R / 3.0, p.R}; }

std::optional<Capsule> direction_arrow(const AudioOverlay& audio, const Panel& p) {
    const double dir = std::clamp(static_cast<double>(audio.frame.direction), -1.0, 1.0);
    RgbaColor colour = with_alpha(p.base, 130);
    if (dir < -0.15)
        colour = 0xFF6C5CFFu;
    else if (dir > 0.15)
        colour = with_alpha(p.base, 255);
    const double length = p.R * std::abs(dir) * 0.72;
    // Negated so that a NaN direction, which passes through the clamp, also gives no arrow.
    if (!(length > 0.5)) return std::nullopt;
    return Capsule{p.c, p.c, dir > 0.0 ? p.c + length : p.c - length, p.c, 3.0, colour};
}

}  // namespace pexlor::overlay::radar
