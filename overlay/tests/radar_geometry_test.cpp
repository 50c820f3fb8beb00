/*
 * Checks the numbers behind the three radar styles without drawing them: panel size, colours, and
 * the position, length and alpha of each shape. The tests set up an audio state at one level,
 * derive the panel's centre c and radius R from it, and pass both to the function under test.
 * Levels run from -80 dB to 0 dB and become v from 0 to 1, which drives lengths, lit bars and the
 * blend from base to accent colour. Angles are in radians with y growing downwards, so -pi/2
 * points up.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "overlay/radar/bars_style.hpp"
#include "overlay/radar/radar_geometry.hpp"
#include "overlay/radar/sector_style.hpp"
#include "overlay/radar/spectrum_style.hpp"
#include "overlay/tests/shown_radar.hpp"

namespace pexlor::overlay {
namespace radar_geometry_test {
namespace {

using radar::kPi;

constexpr core::RgbaColor kBase = 0xFFFFFF, kAccent = 0xBCE55E;

// A 200 px panel (R 100, centre 104) with every level of both sides at `level` dB.
AudioOverlay panel(float level, std::uint64_t slices = 12, std::uint64_t bars = 5) {
    // Starts from the shared shown_radar state and overrides what the geometry checks depend on.
    // Both sides get the same level, so a test can expect mirrored shapes in one colour.
    AudioOverlay audio = shown_radar();
    audio.size = 200.0;
    audio.slices = slices;
    audio.sectorBars = bars;
    audio.colour = 0x80000000u | kBase;  // the alpha is the dot's alone
    audio.accentColour = 0xFF000000u | kAccent;
    audio.frame.left.assign(128, level);
    audio.frame.right.assign(128, level);
    return audio;
}

// Uses the same side that picture_side yields for this state, so centre and picture size agree as
// they would when drawing.
radar::Panel panel_of(const AudioOverlay& audio) { return radar::panel_of(audio, radar::picture_side(audio)); }

TEST(RadarGeometry, StyleNumbersAndPanelSize) {
    // Numbers outside 0 to 2 fall back to the spectrum style instead of failing.
    const std::pair<std::uint8_t, RadarStyle> styles[] = {
        {0, RadarStyle::spectrum}, {1, RadarStyle::bars}, {2, RadarStyle::radar}, {3, RadarStyle::spectrum}, {255, RadarStyle::spectrum}};
    for (const auto& [number, style] : styles) EXPECT_EQ(radar::style_of(number), style) << int(number);

    struct Case {
        double size;
        std::uint32_t side;
        double c, R;
    };
    // The size is held to 64..1024, then 8 is added and the sum rounded up. Size 40 becomes 64,
    // side 72 and R 32; size 100.5 gives 108.5, so side 109 and c 54.5, while R stays the
    // unrounded 50.25.
    const Case cases[] = {{40.0, 72, 36.0, 32.0}, {5000.0, 1032, 516.0, 512.0}, {100.0, 108, 54.0, 50.0}, {100.5, 109, 54.5, 50.25}};
    for (const auto& c : cases) {
        AudioOverlay audio = panel(-80.0f);
        audio.size = c.size;
        EXPECT_EQ(radar::picture_side(audio), c.side) << c.size;
        const auto p = radar::panel_of(audio, c.side);
        EXPECT_EQ(p.c, c.c) << c.size;
        EXPECT_EQ(p.R, c.R) << c.size;
        EXPECT_EQ(p.base, kBase) << "the colour's alpha is dropped";
        EXPECT_EQ(p.accent, kAccent);
    }
}

TEST(RadarGeometry, ColourBetweenBaseAndAccent) {
    EXPECT_EQ(radar::colour_for(kBase, kAccent, 0.0f), kBase);
    EXPECT_EQ(radar::colour_for(kBase, kAccent, 1.0f), kAccent);
    EXPECT_EQ(radar::colour_for(0x000000, 0xFFFFFF, 0.5f), 0x808080u);  // 127.5 rounds up
    // A falling channel rounds its half up as well: 255 to 0 at the middle is 127.5, giving 0x80.
    EXPECT_EQ(radar::colour_for(0x0000FF, 0x000000, 0.5f), 0x000080u);
}

TEST(RadarGeometry, SectorsAndBars) {
    struct Case {
        std::uint64_t slices, bars;
        float level;
        std::size_t per_side, per_sector;
        // Alphas from the innermost bar outwards. v times the bar count says how many are lit: 0.5
        // * 5 = 2.5 gives two full bars, one at half (128) and the rest at the faint 28.
        std::vector<std::uint8_t> first_sector_alphas;
        // Blended per channel at v. For v 0.5 the lowest byte goes from 255 to 94, whose middle
        // 174.5 rounds to 0xAF.
        core::RgbaColor colour;
    };
    const Case cases[] = {
        {12, 5, -80.0f, 6, 5, {28, 28, 28, 28, 28}, kBase},                    // silent: every bar faint
        {12, 5, -40.0f, 6, 5, {255, 255, 128, 28, 28}, 0xDEF2AF},              // v 0.5: bar 2 half lit
        {12, 5, 6.0f, 6, 5, {255, 255, 255, 255, 255}, kAccent},               // above 0 dB: full
        {5, 1, -40.0f, 2, 2, {255, 28}, 0xDEF2AF},                             // an odd count loses a sector; 2 bars at least
        {30, 20, -80.0f, 12, 9, {28, 28, 28, 28, 28, 28, 28, 28, 28}, kBase},  // 24 slices and 9 bars at most
        {0, 0, -70.0f, 2, 2, {89, 28}, 0xF7FCEB},                              // v 1/8 of 2 bars: f 0.25 lifted to 0.35
    };
    for (const auto& c : cases) {
        const auto audio = panel(c.level, c.slices, c.bars);
        const auto p = panel_of(audio);
        const auto scene = radar::radar_scene(audio, p);
        const std::string what = std::to_string(c.slices) + " x " + std::to_string(c.bars);
        // Stored as the left side's sectors, then the right side's, with the bars of a sector next
        // to each other. The index of the right bar below depends on that order.
        ASSERT_EQ(scene.bars.size(), 2 * c.per_side * c.per_sector) << what;
        EXPECT_EQ(scene.outer, 0.93 * p.R);
        EXPECT_EQ(scene.ring_radii, (std::array<double, 3>{p.R / 3.0, 2.0 * p.R / 3.0, p.R}));
        // Bars share the band from 0.3 R to 0.93 R. With R 100 and 5 bars a step is 12.6, so the
        // first bar's middle lies at 36.3.
        const double radial_step = (0.93 - 0.3) * p.R / static_cast<double>(c.per_sector);
        const double angular_step = kPi / static_cast<double>(c.per_side);
        for (std::size_t b = 0; b < c.per_sector; ++b) {
            const SectorBar& left = scene.bars[b];
            const SectorBar& right = scene.bars[c.per_side * c.per_sector + b];
            EXPECT_EQ(left.alpha, c.first_sector_alphas[b]) << what << " bar " << b;
            EXPECT_EQ(right.alpha, c.first_sector_alphas[b]) << what << " bar " << b;
            EXPECT_EQ(left.colour, c.colour) << what;
            EXPECT_EQ(left.c, p.c);
            EXPECT_NEAR(left.rb, (static_cast<double>(b) + 0.5) * radial_step + 0.3 * p.R, 1e-9) << what;
            // Half the bar's thickness, which is 0.6 of a step but at least 1.5. Nine bars give
            // the smallest step here, 7, so a thickness of 4.2 and hb 2.1.
            EXPECT_NEAR(left.hb, std::max(0.5, std::max(1.5, radial_step * 0.6) / 2.0), 1e-12) << what;
            // the top sectors, left of the upright and right of it, 0.76 of a step wide
            EXPECT_NEAR((left.start + left.end) / 2.0, -kPi / 2.0 - angular_step / 2.0, 1e-12) << what;
            EXPECT_NEAR((right.start + right.end) / 2.0, -kPi / 2.0 + angular_step / 2.0, 1e-12) << what;
            EXPECT_NEAR(left.end - left.start, 0.76 * angular_step, 1e-12) << what;
        }
    }
}

TEST(RadarGeometry, RadarTicksPointEachWayFromTheBarsOut) {
    const auto audio = panel(-80.0f);
    const auto p = panel_of(audio);
    const auto scene = radar::radar_scene(audio, p);
    const double c = p.c, o = 0.93 * p.R, R = p.R;
    const core::RgbaColor tick = 0x80000000u | kBase;
    // Order: up, right, down, left. With R 100 each tick runs from 93 to 100 px off the centre.
    // The comparison is exact, so start and end must not be swapped.
    const std::array<radar::Capsule, 4> expected{{{c, c - o, c, c - R, 1.0, tick},
                                                  {c + o, c, c + R, c, 1.0, tick},
                                                  {c, c + o, c, c + R, 1.0, tick},
                                                  {c - o, c, c - R, c, 1.0, tick}}};
    EXPECT_EQ(scene.ticks, expected);
    // The upright pair is up and down, so its second entry is the third tick.
    EXPECT_EQ(radar::upright_ticks(scene)[1], expected[2]);
}

TEST(RadarGeometry, BarsStyleLines) {
    struct Case {
        float level;
        double top;  // how far above the base line each bar reaches
        core::RgbaColor colour;
    };
    const Case cases[] = {{-80.0f, 0.0, kBase}, {-40.0f, 41.0, 0xDEF2AF}, {20.0f, 82.0, kAccent}};
    for (const auto& c : cases) {
        const auto audio = panel(c.level);
        const auto p = panel_of(audio);
        const auto lines = radar::bars_style_lines(audio, p);
        // One base line and 32 bars on each side: 1 + 2 * 32.
        ASSERT_EQ(lines.size(), 65u);
        EXPECT_EQ(lines[0], (radar::DotLine{p.c - p.R, p.c, p.c + p.R, p.c, 0.25, kBase, 60}));
        // With R 100 a step is 92 / 32 = 2.875, so the bars nearest the centre stand 1.4375 px off
        // it and the outermost 90.5625 px.
        const double step = (p.R - 8.0) / 32.0;
        for (std::size_t i = 0; i < 32; ++i) {
            // Bars come in pairs from the centre outwards, left before right, after the base line
            // at index 0.
            const auto& left = lines[1 + 2 * i];
            const auto& right = lines[2 + 2 * i];
            const double offset = (static_cast<double>(i) + 0.5) * step;
            EXPECT_EQ(left.x0, p.c - offset) << i;
            EXPECT_EQ(right.x0, p.c + offset) << i;
            for (const auto& bar : {left, right}) {
                EXPECT_EQ(bar.x1, bar.x0);
                EXPECT_EQ(bar.y0, p.c);
                // Upwards is a smaller y, hence c minus y1. A silent bar keeps its entry with zero
                // height.
                EXPECT_NEAR(p.c - bar.y1, c.top, 1e-9) << c.level << " dB bar " << i;
                // The squared radius: 1.25 * 1.25.
                EXPECT_EQ(bar.radius2, 1.5625);
                EXPECT_EQ(bar.colour, c.colour);
                EXPECT_EQ(bar.alpha, 255);
            }
        }
    }
}

TEST(RadarGeometry, SpectrumRays) {
    struct Case {
        float level;
        // Measured to the ray's outer end. Rays start 28 px out and grow by up to 68, so v 0.5
        // gives 28 + 34 = 62.
        double length;  // of each ray from the centre
        core::RgbaColor colour;
    };
    const Case cases[] = {{-80.0f, 28.0, kBase}, {-40.0f, 62.0, 0xDEF2AF}, {0.0f, 96.0, kAccent}};
    for (const auto& c : cases) {
        const auto audio = panel(c.level);
        const auto p = panel_of(audio);
        const auto rays = radar::spectrum_rays(audio, p);
        ASSERT_EQ(rays.size(), 24u);
        for (std::size_t i = 0; i < 24; ++i) {
            const auto& ray = rays[i];
            const bool right = i >= 12;
            // Both sides run from top to bottom. The first ray is 7.5 degrees off the upright:
            // -82.5 degrees on the right, and 262.5, the same as -97.5, on the left.
            const double t = (static_cast<double>(i % 12) + 0.5) / 12.0 * kPi;
            const double angle = right ? -kPi / 2.0 + t : 3.0 * kPi / 2.0 - t;
            EXPECT_NEAR(std::hypot(ray.x0 - p.c, ray.y0 - p.c), 28.0, 1e-9) << i;
            EXPECT_NEAR(std::hypot(ray.x1 - p.c, ray.y1 - p.c), c.length, 1e-9) << c.level << " dB ray " << i;
            // remainder brings the left side's angles above pi into the range atan2 returns. The
            // inner end is used because a silent ray has both ends at the same point.
            EXPECT_NEAR(std::atan2(ray.y0 - p.c, ray.x0 - p.c), std::remainder(angle, 2.0 * kPi), 1e-9) << i;
            EXPECT_EQ(ray.x0 < p.c, !right) << "the left side's rays lie left of the centre: " << i;
            EXPECT_EQ(ray.radius2, 2.25);
            EXPECT_EQ(ray.colour, c.colour);
            EXPECT_EQ(ray.alpha, 255);
        }
        // the top ray of each side first
        EXPECT_LT(rays[0].y0, rays[11].y0);
        EXPECT_LT(rays[12].y0, rays[23].y0);
    }
}

TEST(RadarGeometry, DirectionArrow) {
    struct Case {
        float direction;
        bool drawn;
        double end;  // x of the arrow's tip, from the centre
        core::RgbaColor colour;
    };
    // The tip lies at 0.72 R times the direction, 72 px at full deflection. Alpha rises with the
    // deflection, 0x82 at 0.1 and 0xFF at 0.5. Full deflection to the left takes another colour,
    // while full deflection to the right keeps the base.
    const Case cases[] = {
        {0.0f, false, 0, 0},
        {0.005f, false, 0, 0},  // 0.36 px: not drawn
        {0.1f, true, 7.2, 0x82000000u | kBase},
        {-0.1f, true, -7.2, 0x82000000u | kBase},
        {0.5f, true, 36.0, 0xFF000000u | kBase},
        {-1.0f, true, -72.0, 0xFF6C5CFFu},
        {3.0f, true, 72.0, 0xFF000000u | kBase},  // clamped to 1
        {std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
    };
    for (const auto& c : cases) {
        AudioOverlay audio = panel(-80.0f);
        audio.frame.direction = c.direction;
        const auto p = panel_of(audio);
        const auto arrow = radar::direction_arrow(audio, p);
        ASSERT_EQ(arrow.has_value(), c.drawn) << c.direction;
        if (!arrow) continue;
        EXPECT_EQ(arrow->x0, p.c);
        EXPECT_EQ(arrow->y0, p.c);
        EXPECT_EQ(arrow->y1, p.c);
        // The direction is a float, so 0.1f * 72 is not exactly 7.2; the tolerance covers that.
        EXPECT_NEAR(arrow->x1 - p.c, c.end, 1e-5) << c.direction;
        EXPECT_EQ(arrow->thickness, 3.0);
        EXPECT_EQ(arrow->colour, c.colour) << c.direction;
    }
}

}  // namespace
}  // namespace radar_geometry_test
}  // namespace pexlor::overlay
