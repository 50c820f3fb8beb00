#include "overlay/radar/audio_radar.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "fake_overlay_platform.hpp"
#include "overlay/tests/shown_radar.hpp"
#include "system/tests/log_capture.hpp"
#include "naive_audio_radar.hpp"

namespace pexlor::overlay {
namespace audio_radar_test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::uint8_t kStyles[] = {0, 1, 2};

AudioOverlay panel(std::uint8_t style, double size = 300.0) {
    AudioOverlay audio = shown_radar();
    audio.style = style;
    audio.size = size;
    audio.colour = 0xFFFFFFFFu;
    audio.accentColour = 0xFF5EE5BCu;  // R 0xBC, G 0xE5, B 0x5E
    audio.centerDot = false;
    audio.frame.direction = 0.0f;
    return audio;
}

std::uint32_t pixel(const core::Raster& picture, double x, double y) {
    return core::get_pixel(picture, static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y)));
}
std::uint32_t alpha(std::uint32_t word) { return word >> 24; }

TEST(AudioRadar, BandGroupValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> levels;
        std::size_t k, groups;
        float expected;
    };
    const Case cases[] = {
        {{-80, -40, -80, -80}, 0, 2, 0.5f},
        {{-80, -40, -80, -80}, 1, 2, 0.0f},
        {{-120, nan, -60, -90}, 0, 1, 0.25f},  // below the floor and NaN do not count
        {{nan, nan}, 0, 1, 0.0f},
        {{12.0f, -80}, 0, 2, 1.0f},             // above 0 dB reads full
        {{}, 3, 12, 0.0f},
        {{-80, -20, -40}, 11, 12, 0.5f},        // fewer levels than groups: each group still reads one
        {{-80, -20, -40}, 4, 12, 0.75f},
    };
    for (const auto& c : cases) EXPECT_EQ(band_group_value(c.levels, c.k, c.groups), c.expected) << c.k << "/" << c.groups;
}

TEST(AudioRadar, PanelSizeIsClampedAndPaddedInEveryStyle) {
    const std::pair<double, std::uint32_t> sizes[] = {{40.0, 72}, {5000.0, 1032}, {100.0, 108}, {100.5, 109}};
    for (const auto style : kStyles)
        for (const auto& [size, side] : sizes) {
            const auto picture = draw_audio_picture(panel(style, size));
            EXPECT_EQ(picture.width, side) << "style " << int(style) << " size " << size;
            EXPECT_EQ(picture.height, side);
        }
}

TEST(AudioRadar, FastPiecesMatchThePlainReference) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-100.0f, 5.0f);
    struct Case {
        double size;
        std::uint64_t slices, bars;
    };
    const Case cases[] = {{64, 12, 5}, {101, 5, 1}, {257.3, 13, 9}, {1024, 24, 9}, {333, 30, 20}, {80, 4, 2}};
    for (const auto style : kStyles)
        for (const auto& c : cases) {
            auto audio = panel(style, c.size);
            audio.slices = c.slices;
            audio.sectorBars = c.bars;
            audio.centerDot = true;
            audio.frame.direction = -0.4f;
            for (auto& v : audio.frame.left) v = level(random);
            for (auto& v : audio.frame.right) v = level(random);
            audio.frame.right[5] = std::numeric_limits<float>::quiet_NaN();
            EXPECT_EQ(draw_audio_picture(audio), draw_audio_picture(audio, kNaiveRadarPieces))
                << "style " << int(style) << " size " << c.size << " slices " << c.slices << " bars " << c.bars;
        }
}

TEST(AudioRadar, SectorBarsMatchThePlainReferenceOverDrawnPixels) {
    // Thin, thick, wide and off-centre bars, over a picture that already has
    // pixels in it, so the full-coverage shortcut meets both clear and drawn pixels.
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        SectorBar bar;
    };
    const Case cases[] = {
        {"thin", {60.5, 30.0, 0.75, -pi / 2 - 0.3, -pi / 2 + 0.3, 200, 0x3366CCu}},
        {"thick", {60.0, 35.0, 9.5, 0.1, 0.9, 255, 0x00FF00u}},
        {"wide", {61.25, 40.0, 4.0, pi / 2 - 1.4, pi / 2 + 1.4, 128, 0xFF0000u}},
        {"across the seam", {60.0, 25.0, 3.0, pi - 0.2, pi + 0.2, 90, 0xFFFFFFu}},
        {"near the centre", {60.0, 2.0, 1.5, -0.5, 0.5, 255, 0x123456u}},
        {"past the edge", {20.0, 45.0, 6.0, -0.4, 0.4, 180, 0xABCDEFu}},
    };
    for (const auto& c : cases) {
        core::Raster background{std::vector<std::uint8_t>(120 * 120 * 4, 0), 120, 120};
        for (std::int32_t y = 0; y < 120; y += 3)
            for (std::int32_t x = 0; x < 120; ++x) core::blend_pixel(background, x, y, 0x80406080u);
        auto fast = background, plain = background;
        draw_sector_bar(fast, c.bar);
        naive_sector_bar(plain, c.bar);
        EXPECT_EQ(fast, plain) << c.name;
        EXPECT_NE(fast, background) << c.name;
    }
}

TEST(AudioRadar, SlicesAndBarsAreClamped) {
    struct Case {
        std::uint64_t slices, bars, same_slices, same_bars;
    };
    const Case cases[] = {{5, 5, 4, 5}, {30, 5, 24, 5}, {12, 1, 12, 2}, {12, 20, 12, 9}, {0, 0, 4, 2}};
    for (const auto& c : cases) {
        auto a = panel(2), b = panel(2);
        a.frame.left.assign(128, -30.0f);
        b.frame.left = a.frame.left;
        a.slices = c.slices, a.sectorBars = c.bars;
        b.slices = c.same_slices, b.sectorBars = c.same_bars;
        EXPECT_EQ(draw_audio_picture(a), draw_audio_picture(b)) << c.slices << " x " << c.bars;
    }
}

// The centre pixel of radar bar b of left sector i (of 6 per side, 5 bars).
std::uint32_t radar_bar_pixel(const core::Raster& picture, double R, int i, int b) {
    const double c = picture.width / 2.0;
    const double step = kPi / 6.0, centre = -kPi / 2.0 - (i + 0.5) * step;
    const double rb = (b + 0.5) * ((0.93 - 0.3) * R / 5.0) + 0.3 * R;
    return pixel(picture, c + rb * std::cos(centre), c + rb * std::sin(centre));
}

TEST(AudioRadar, RadarBarsLightWithTheLevel) {
    struct Case {
        float level;
        std::uint32_t alphas[5];
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {-80.0f, {28, 28, 28, 28, 28}, 0xFFFFFF},
        {-40.0f, {255, 255, 128, 28, 28}, 0xAFF2DE},  // v 0.5: half-way to the accent
        {6.0f, {255, 255, 255, 255, 255}, 0x5EE5BC},
    };
    for (const auto& c : cases) {
        auto audio = panel(2);
        audio.frame.left.assign(128, c.level);
        const auto picture = draw_audio_picture(audio);
        for (int b = 0; b < 5; ++b) {
            const auto word = radar_bar_pixel(picture, 150.0, 2, b);
            // what one blend of the bar's colour at its alpha leaves on a clear pixel
            core::Raster one{std::vector<std::uint8_t>(4, 0), 1, 1};
            core::blend_pixel(one, 0, 0, c.rgb | (c.alphas[b] << 24));
            EXPECT_EQ(word, core::get_pixel(one, 0, 0)) << c.level << " dB bar " << b;
        }
    }
}

TEST(AudioRadar, SilentFramesShrinkBarsAndRays) {
    // Bars: only the base line (within 0.5 px) and one dot per bar (1.25 px) stay.
    auto bars = panel(1);
    auto picture = draw_audio_picture(bars);
    const double c = picture.width / 2.0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (std::abs(y - c) > 1.25) {
                ASSERT_EQ(alpha(core::get_pixel(picture, x, y)), 0u) << x << "," << y;
            }
    EXPECT_EQ(alpha(pixel(picture, c - 0.5 * (142.0 / 32.0), c)), 255u);  // the innermost left bar's dot

    bars.frame.left.assign(128, 0.0f);
    picture = draw_audio_picture(bars);
    EXPECT_EQ(alpha(pixel(picture, c - 0.5 * (142.0 / 32.0), c - 0.82 * 150.0 + 1.0)), 255u);  // full bar height
    EXPECT_EQ(alpha(pixel(picture, c - 0.5 * (142.0 / 32.0), c - 0.82 * 150.0 - 2.0)), 0u);

    // Spectrum: each ray is a single dot at 0.28 R; at 0 dB it reaches 0.96 R.
    auto spectrum = panel(0);
    picture = draw_audio_picture(spectrum);
    const double ray = -kPi / 2.0 + (0.5 / 12.0) * kPi;  // right ray 0
    auto at = [&](double r) { return pixel(picture, c + r * std::cos(ray), c + r * std::sin(ray)); };
    EXPECT_EQ(alpha(at(0.28 * 150.0)), 255u);
    EXPECT_EQ(alpha(at(0.28 * 150.0 + 6.0)), 0u);
    spectrum.frame.right.assign(128, 0.0f);
    picture = draw_audio_picture(spectrum);
    EXPECT_EQ(at(0.28 * 150.0 + 40.0), 0xFF5EE5BCu);
    EXPECT_EQ(alpha(at(0.96 * 150.0 + 4.0)), 0u);
}

TEST(AudioRadar, EmptyLevelListDrawsAsSilence) {
    for (const auto style : kStyles) {
        auto empty = panel(style), silent = panel(style);
        empty.frame.left.clear();
        empty.frame.right.assign(128, -10.0f);
        silent.frame.right = empty.frame.right;
        EXPECT_EQ(draw_audio_picture(empty), draw_audio_picture(silent)) << int(style);
    }
}

TEST(AudioRadar, DirectionArrowAndCentreDot) {
    struct Case {
        float direction;
        bool dot;
        core::RgbaColor colour;
        double probe_x;            // offset from the centre along the arrow's line
        std::uint32_t expected;    // the probe pixel
        double empty_x;            // an offset that stays transparent
    };
    const Case cases[] = {
        {0.1f, false, 0xFFFFFFFFu, 8.0, 0x82FFFFFFu, -8.0},   // 0.072 R = 10.8 px, base at alpha 130
        {0.0f, false, 0xFFFFFFFFu, 0.0, 0x00000000u, 2.0},    // no arrow
        {-1.0f, false, 0xFFFFFFFFu, -30.0, 0xFF6C5CFFu, 30.0}, // fixed red, 0.72 R to the left
        {0.5f, false, 0xFFFFFFFFu, 50.0, 0xFFFFFFFFu, -20.0},  // base at full alpha
        {0.0f, true, 0xFF3080A0u, 0.0, 0xFF3080A0u, 4.5},      // the dot in the full colour
        {0.0f, true, 0x003080A0u, 0.0, 0x00000000u, 4.5},      // a clear colour hides the dot
    };
    for (const auto& c : cases) {
        auto audio = panel(0);
        audio.frame.direction = c.direction;
        audio.centerDot = c.dot;
        audio.colour = c.colour;
        const auto picture = draw_audio_picture(audio);
        const double centre = picture.width / 2.0;
        EXPECT_EQ(pixel(picture, centre + c.probe_x, centre), c.expected) << c.direction;
        EXPECT_EQ(pixel(picture, centre + c.empty_x, centre), 0u) << c.direction;
    }
    // A clear colour still gives the rings its R, G, B at their own alpha.
    auto clear = panel(0);
    clear.colour = 0x003080A0u;
    const auto picture = draw_audio_picture(clear);
    EXPECT_EQ(pixel(picture, picture.width / 2.0 + 150.0, picture.width / 2.0), 0x303080A0u);
}

class FailingWindow final : public LayeredWindowPort {
public:
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t>) override {
        return std::unexpected("UpdateLayeredWindow: broken (0x5)");
    }
    void hide() override {}
    WindowHandle handle() const override { return {}; }
};

TEST(AudioRadar, PresentsCentredOnItsPosition) {
    testing::Journal journal;
    testing::FakeWindow window(journal, "audio", WindowHandle{});
    RadarBuffers buffers;
    auto audio = panel(2, 100.0);
    audio.posX = -1.0;
    audio.posY = 0.5;
    audio.opacity = 3.0;
    render_audio_radar(window, audio, {1920, 1080}, buffers);
    ASSERT_EQ(window.presents.size(), 1u);
    const auto& shown = window.presents[0];
    EXPECT_EQ(shown.x, -54);  // the centre on the left edge
    EXPECT_EQ(shown.y, 540 - 54);
    EXPECT_EQ(shown.width, 108u);
    EXPECT_EQ(shown.bgra.size(), 108u * 108u * 4u);
    std::vector<std::uint8_t> full;
    core::to_premultiplied_bgra_into(draw_audio_picture(audio).pixels, 1.0, full);
    EXPECT_EQ(shown.bgra, full);  // opacity clamped to 1

    audio.visible = false;
    render_audio_radar(window, audio, {1920, 1080}, buffers);
    EXPECT_EQ(window.presents.size(), 1u);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(journal.calls.back(), "hide audio");
}

// One set of buffers through a run of panels: each pass presents the whole
// picture's conversion, whether the style is drawn whole or band by band,
// and nothing a larger or other-style pass drew before is left over.
TEST(AudioRadar, EveryPassPresentsTheWholePictureConverted) {
    testing::Journal journal;
    testing::FakeWindow window(journal, "audio", WindowHandle{});
    RadarBuffers buffers;
    struct Case {
        std::uint8_t style;
        double size;
        std::uint64_t slices, bars;
        double opacity;
        float level, direction;
    };
    const Case cases[] = {
        {2, 1024.0, 12, 5, 0.85, -20.0f, 0.4f},
        {2, 1024.0, 24, 9, 1.0, -5.0f, -0.9f},
        {2, 1024.0, 4, 2, 0.4, -60.0f, 0.0f},  // fewer bars: tiles drawn before are cleared
        {0, 1024.0, 12, 5, 0.85, -20.0f, 0.3f},
        {2, 1024.0, 12, 5, 0.85, -20.0f, 0.3f},
        {2, 301.7, 7, 3, 0.7, -30.0f, 1.0f},  // a last band shorter than the rest
        {1, 301.7, 7, 3, 0.7, -30.0f, 1.0f},
        {2, 64.0, 12, 5, 1.0, -80.0f, -1.0f},
    };
    for (const auto& c : cases) {
        AudioOverlay audio = panel(c.style, c.size);
        audio.slices = c.slices;
        audio.sectorBars = c.bars;
        audio.opacity = c.opacity;
        audio.centerDot = true;
        audio.frame.left.assign(64, c.level);
        audio.frame.right = std::vector<float>(64, c.level - 15.0f);
        audio.frame.direction = c.direction;
        render_audio_radar(window, audio, {1920, 1080}, buffers);
        std::vector<std::uint8_t> whole;
        core::to_premultiplied_bgra_into(draw_audio_picture(audio).pixels, c.opacity, whole);
        ASSERT_FALSE(window.presents.empty());
        EXPECT_EQ(window.presents.back().bgra, whole) << int(c.style) << " at " << c.size << ", " << c.slices << " x " << c.bars;
    }
}

// A pass keeps the parts no frame changes from the last pass: after each
// change below, on one set of buffers, the bytes presented are those of a
// fresh set of buffers and of the whole picture converted.
TEST(AudioRadar, KeptPartsFollowEveryChange) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(-90.0f, 3.0f), direction(-1.0f, 1.0f);
    const auto new_frame = [&](AudioOverlay& a) {
        for (auto& v : a.frame.left) v = level(random);
        for (auto& v : a.frame.right) v = level(random);
        a.frame.direction = direction(random);
    };
    struct Case {
        const char* what;
        void (*change)(AudioOverlay&);
        bool new_frame;
        ScreenSize screen = {1920, 1080};
    };
    const Case cases[] = {
        {"radar", [](AudioOverlay&) {}, false},
        {"radar, another frame", [](AudioOverlay&) {}, true},
        {"radar, a third frame", [](AudioOverlay&) {}, true},
        {"radar, a silent frame", [](AudioOverlay& a) { a.frame.left.assign(128, -80.0f), a.frame.right.assign(128, -80.0f); }, false},
        {"radar, colour", [](AudioOverlay& a) { a.colour = 0xFF2080F0u; }, true},
        {"radar, accent", [](AudioOverlay& a) { a.accentColour = 0xFF0000FFu; }, true},
        {"radar, translucent colour", [](AudioOverlay& a) { a.colour = 0x602080F0u; }, true},
        {"radar, opacity", [](AudioOverlay& a) { a.opacity = 0.5; }, true},
        {"radar, more sectors", [](AudioOverlay& a) { a.slices = 24, a.sectorBars = 9; }, true},
        {"radar, fewer sectors", [](AudioOverlay& a) { a.slices = 4, a.sectorBars = 2; }, true},
        {"radar, no dot", [](AudioOverlay& a) { a.centerDot = false; }, true},
        {"radar, size within the same window", [](AudioOverlay& a) { a.size = 300.4; }, true},
        {"radar, larger", [](AudioOverlay& a) { a.size = 1024.0; }, true},
        {"radar, moved", [](AudioOverlay& a) { a.posX = 0.9; }, true},
        {"radar, a larger screen at another scale", [](AudioOverlay&) {}, true, {3840, 2160}},
        {"radar, back on the first screen", [](AudioOverlay&) {}, true},
        {"spectrum", [](AudioOverlay& a) { a.style = 0; }, false},
        {"spectrum, another frame", [](AudioOverlay&) {}, true},
        {"spectrum, a third frame", [](AudioOverlay&) {}, true},
        {"spectrum, loud", [](AudioOverlay& a) { a.frame.left.assign(128, 6.0f), a.frame.right.assign(128, 6.0f); }, false},
        {"spectrum, silent", [](AudioOverlay& a) { a.frame.left.assign(128, -80.0f), a.frame.right.assign(128, -80.0f); }, false},
        {"spectrum, small", [](AudioOverlay& a) { a.size = 64.0; }, true},
        {"spectrum, small, another frame", [](AudioOverlay&) {}, true},
        {"spectrum, colour", [](AudioOverlay& a) { a.colour = 0xFFFFFFFFu; }, true},
        {"bars", [](AudioOverlay& a) { a.style = 1, a.size = 500.0; }, true},
        {"bars, another frame", [](AudioOverlay&) {}, true},
        {"bars, a third frame", [](AudioOverlay&) {}, true},
        {"bars, opacity", [](AudioOverlay& a) { a.opacity = 0.9; }, true},
        {"bars, smallest", [](AudioOverlay& a) { a.size = 40.0; }, true},
        {"bars, smallest, another frame", [](AudioOverlay&) {}, true},
        {"style 7 draws the spectrum", [](AudioOverlay& a) { a.style = 7, a.size = 257.3; }, true},
        {"radar again", [](AudioOverlay& a) { a.style = 2; }, true},
        {"radar, small", [](AudioOverlay& a) { a.size = 80.0; }, true},
        {"radar, small, another frame", [](AudioOverlay&) {}, true},
    };
    testing::Journal journal;
    testing::FakeWindow kept(journal, "audio", WindowHandle{}), fresh(journal, "audio", WindowHandle{});
    RadarBuffers buffers;
    AudioOverlay audio = panel(2, 300.0);
    audio.centerDot = true;
    new_frame(audio);
    for (const auto& c : cases) {
        c.change(audio);
        if (c.new_frame) new_frame(audio);
        render_audio_radar(kept, audio, c.screen, buffers);
        RadarBuffers fresh_buffers;
        render_audio_radar(fresh, audio, c.screen, fresh_buffers);
        ASSERT_FALSE(kept.presents.empty());
        // compared as a whole: a mismatch names the case, not four megabytes
        EXPECT_TRUE(kept.presents.back().bgra == fresh.presents.back().bgra) << c.what;
        EXPECT_EQ(kept.presents.back().x, fresh.presents.back().x) << c.what;
        EXPECT_EQ(kept.presents.back().y, fresh.presents.back().y) << c.what;
        std::vector<std::uint8_t> whole;
        core::to_premultiplied_bgra_into(draw_audio_picture(audio).pixels, std::clamp(audio.opacity, 0.0, 1.0), whole);
        EXPECT_TRUE(kept.presents.back().bgra == whole) << c.what;
    }
    // Hidden and shown again with another frame: the kept parts still hold.
    audio.visible = false;
    render_audio_radar(kept, audio, {1920, 1080}, buffers);
    audio.visible = true;
    new_frame(audio);
    render_audio_radar(kept, audio, {1920, 1080}, buffers);
    std::vector<std::uint8_t> whole;
    core::to_premultiplied_bgra_into(draw_audio_picture(audio).pixels, audio.opacity, whole);
    EXPECT_TRUE(kept.presents.back().bgra == whole);
}

// Another frame from `random`, one pass on the kept buffers, and whether it
// presented the whole picture's bytes.
bool pass_presents_whole_picture(AudioOverlay& audio, std::mt19937& random, std::uniform_real_distribution<float>& level,
                                 std::uniform_real_distribution<float>& direction, testing::FakeWindow& window,
                                 RadarBuffers& buffers) {
    for (auto& v : audio.frame.left) v = level(random);
    for (auto& v : audio.frame.right) v = level(random);
    audio.frame.direction = direction(random);
    render_audio_radar(window, audio, {2560, 1440}, buffers);
    std::vector<std::uint8_t> whole;
    core::to_premultiplied_bgra_into(draw_audio_picture(audio).pixels, audio.opacity, whole);
    return !window.presents.empty() && window.presents.back().bgra == whole;
}

// A new colour or opacity keeps the layout worked out for the last look and
// redraws the still parts over it: each look of the table, on buffers kept
// through the looks before, and the frames after it, give the whole
// picture's bytes in every style and layout.
TEST(AudioRadar, NewColoursOverAKeptLayoutMatchTheWholePicture) {
    struct Look {
        const char* what;
        core::RgbaColor colour, accent;
        double opacity;
    };
    const Look looks[] = {
        {"first", 0xFFFFFFFFu, 0xFF5EE5BCu, 1.0},
        {"colour", 0xFF2080F0u, 0xFF5EE5BCu, 1.0},
        {"accent", 0xFF2080F0u, 0xFF0000FFu, 1.0},
        {"opacity alone", 0xFF2080F0u, 0xFF0000FFu, 0.55},
        {"translucent colour", 0x602080F0u, 0xFF0000FFu, 0.55},
        {"no opacity: nothing still shows", 0xFF10C040u, 0xFF0000FFu, 0.0},
        {"opacity back", 0xFF10C040u, 0xFF0000FFu, 0.8},
        {"black on black", 0xFF000000u, 0xFF000000u, 1.0},
    };
    struct Layout {
        std::uint8_t style;
        double size;
        std::uint64_t slices, bars;
    };
    const Layout layouts[] = {{2, 1024.0, 12, 5}, {2, 1024.0, 24, 9}, {2, 300.0, 4, 2}, {2, 64.0, 12, 5},
                              {0, 1024.0, 12, 5}, {0, 257.3, 12, 5}, {1, 1024.0, 12, 5}, {1, 40.0, 12, 5}};
    std::mt19937 random(17);
    std::uniform_real_distribution<float> level(-90.0f, 3.0f), direction(-1.0f, 1.0f);
    for (const auto& layout : layouts) {
        testing::Journal journal;
        testing::FakeWindow window(journal, "audio", WindowHandle{});
        RadarBuffers buffers;
        AudioOverlay audio = panel(layout.style, layout.size);
        audio.slices = layout.slices;
        audio.sectorBars = layout.bars;
        audio.centerDot = true;
        for (const auto& look : looks) {
            audio.colour = look.colour;
            audio.accentColour = look.accent;
            audio.opacity = look.opacity;
            for (int frame = 0; frame < 2; ++frame)
                EXPECT_TRUE(pass_presents_whole_picture(audio, random, level, direction, window, buffers))
                    << "style " << int(layout.style) << " at " << layout.size << ", " << layout.slices << " x " << layout.bars
                    << ": " << look.what << ", frame " << frame;
        }
    }
}

// Many frames in a row on one set of buffers, in every style at the largest
// size: what one frame's bars or lines left must not show in the next.
TEST(AudioRadar, FramesInARowLeaveNothingBehind) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(-85.0f, 2.0f), direction(-1.0f, 1.0f);
    for (const auto style : kStyles) {
        testing::Journal journal;
        testing::FakeWindow window(journal, "audio", WindowHandle{});
        RadarBuffers buffers;
        AudioOverlay audio = panel(style, 1024.0);
        audio.centerDot = true;
        audio.opacity = 0.85;
        for (int frame = 0; frame < 6; ++frame)
            ASSERT_TRUE(pass_presents_whole_picture(audio, random, level, direction, window, buffers))
                << "style " << int(style) << " frame " << frame;
    }
}

TEST(AudioRadar, FailedPresentIsLogged) {
    system::testing::LogCapture log("pexlor_overlay");
    FailingWindow window;
    RadarBuffers buffers;
    render_audio_radar(window, panel(1), {800, 600}, buffers);
    EXPECT_EQ(log.text(), "warning audio overlay present failed: UpdateLayeredWindow: broken (0x5)\n");
}

}  // namespace
}  // namespace audio_radar_test
}  // namespace pexlor::overlay
