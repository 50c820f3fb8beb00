// The bind pop-up in the alert window: its fade, its picture and its place.
#include "overlay/binds/bind_popup.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "overlay/loop/render_layers.hpp"
#include "overlay/tests/fake_overlay_platform.hpp"
#include "overlay/tests/font_fixtures.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace bind_popup_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The three arguments are the elapsed time, the duration and the fade, in milliseconds. With 1500
// and 500, an elapsed time of 1750 is 250 into the fade, so the factor is 1 - 250/500 = 0.5. The
// end is exclusive: 1999 still gives 0.002, while 2000 gives no value, which means gone rather
// than opacity 0. With a fade of 0 the value disappears at exactly 1500.
TEST(BindOpacity, FullForTheDurationThenALinearFade) {
    struct Case {
        std::int64_t elapsed;
        double fade;
        std::optional<double> factor;
    };
    const Case cases[] = {
        {0, 500, 1.0},   {1499, 500, 1.0}, {1500, 500, 1.0},          {1750, 500, 0.5},
        {1999, 500, 0.002}, {2000, 500, std::nullopt}, {5000, 500, std::nullopt},
        {1499, 0, 1.0},  {1500, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto factor = bind_opacity(c.elapsed, 1500, c.fade);
        // This has to stop the test on a mismatch, because the comparison below dereferences the
        // expected factor whenever the result has a value.
        ASSERT_EQ(factor.has_value(), c.factor.has_value()) << c.elapsed << " ms, fade " << c.fade;
        if (factor) {
            EXPECT_NEAR(*factor, *c.factor, 1e-12) << c.elapsed << " ms, fade " << c.fade;
        }
    }
}

TEST(ScaleBindFrame, NearestNeighbourWithoutAHalfPixelOffset) {
    OverlayBind bind;
    bind.kind = BindKind::image;
    bind.width = bind.height = 3;
    RgbaFrame frame;
    // Red holds the source index y * 3 + x, so a red value in the output tells which source pixel
    // was taken.
    for (std::uint8_t i = 0; i < 9; ++i) frame.pixels.insert(frame.pixels.end(), {i, 0, 0, 255});
    frame.pixels[4 * 4 + 3] = 0;  // the middle pixel is transparent
    // A side of 3 x 0.5 = 1.5 comes out as 2. Output (0, 0) takes source (0, 0); sampling at pixel
    // centres would give 0.5 / 0.5 = 1 and take the transparent middle pixel instead.
    const auto half = scale_bind_frame(bind, frame, 0.5);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->width, 2u);
    EXPECT_EQ(half->height, 2u);
    EXPECT_EQ(half->pixels[(1 * 2 + 1) * 4], 8);  // (1, 1) takes (2, 2)
    EXPECT_EQ(half->pixels[0], 0);

    // Dividing by the scale and rounding down maps 2 to 1 and 5 (2.5) to 2.
    const auto doubled = scale_bind_frame(bind, frame, 2);
    ASSERT_TRUE(doubled.has_value());
    EXPECT_EQ(doubled->pixels[(2 * 6 + 2) * 4 + 3], 0);  // source (1, 1) stays transparent
    EXPECT_EQ(doubled->pixels[(5 * 6 + 5) * 4], 8);

    RgbaFrame short_frame{{1, 2, 3, 255}, 0};  // fewer bytes than 3 x 3
    const auto clipped = scale_bind_frame(bind, short_frame, 1);
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(clipped->pixels[3], 255);
    EXPECT_EQ(clipped->pixels[4 + 3], 0);

    // A side of 3e9 pixels is refused with an empty result.
    const auto huge = scale_bind_frame(bind, frame, 1e9);
    EXPECT_FALSE(huge.has_value());
}

// Drives the whole layer renderer with fake windows. A test puts a bind in the state with show(),
// renders at a chosen time with pass(), then reads what the alert window was given.
class Popup : public ::testing::Test {
protected:
    Popup() {
        state.bind_layout.durationMs = 1500;
        state.bind_layout.fadeMs = 500;
    }
    // The showing starts at `start`, so the time handed to pass() is the elapsed time of the
    // pop-up.
    void show(OverlayBind bind) {
        state.binds = {std::move(bind)};
        state.showing_bind = ShowingBind{0, 0, 0.0, start};
    }
    void pass(std::chrono::milliseconds after) {
        renderer.render_layers({crosshair, alert, audio}, state, {1280, 800}, start + after);
    }
    // Blue runs from 30 to 38 in source order, which identifies the source pixel after scaling;
    // all pixels are opaque, so premultiplying changes nothing at full opacity.
    static OverlayBind three_by_three(double scale) {
        OverlayBind bind{"img", "", BindKind::image};
        bind.width = bind.height = 3;
        bind.scale = scale;
        RgbaFrame frame;
        for (std::uint8_t i = 0; i < 9; ++i) frame.pixels.insert(frame.pixels.end(), {10, 20, static_cast<std::uint8_t>(30 + i), 255});
        bind.frames = {frame};
        return bind;
    }
    // Needs at least one earlier present, since it reads the last one.
    std::uint8_t presented_alpha(std::uint32_t x, std::uint32_t y) const {
        const auto& last = alert.presents.back();
        return last.bgra[(static_cast<std::size_t>(y) * last.width + x) * 4 + 3];
    }

    // Members are built in this order: the journal comes before the windows constructed from it,
    // and the font and its counter before the renderer whose callback uses them.
    testing::Journal journal;
    testing::FakeWindow crosshair{journal, "crosshair", 1}, alert{journal, "alert", 2}, audio{journal, "audio", 3};
    int font_requests = 0;
    std::unique_ptr<FontFace> font;
    LayerRenderer renderer{[this]() -> const FontFace* {
        ++font_requests;
        return font.get();
    }};
    OverlayState state;
    Clock::time_point start{std::chrono::seconds(50)};
};

TEST_F(Popup, AnImageIsScaledFramedAndCentredOnItsPosition) {
    show(three_by_three(0.5));
    pass(0ms);
    ASSERT_EQ(alert.presents.size(), 1u);
    const auto& p = alert.presents.back();
    // The 2 x 2 content has 4 pixels around it on each side: 2 + 8 = 10.
    EXPECT_EQ(p.width, 10u);
    EXPECT_EQ(p.height, 10u);
    EXPECT_EQ(p.x, 635);  // 640 - 5
    EXPECT_EQ(p.y, 395);
    // Content (1, 1) sits at (5, 5) and shows source (2, 2), as premultiplied BGRA.
    EXPECT_EQ(std::vector<std::uint8_t>(p.bgra.begin() + (5 * 10 + 5) * 4, p.bgra.begin() + (5 * 10 + 5) * 4 + 4),
              (std::vector<std::uint8_t>{38, 20, 10, 255}));
    EXPECT_EQ(presented_alpha(3, 3), 0);  // the margin stays clear

    // The layout's scale stands in for a bind's scale of 0 or less.
    state.bind_layout.imageScale = 2;
    show(three_by_three(0));
    pass(0ms);
    EXPECT_EQ(alert.presents.back().width, 14u);
}

TEST_F(Popup, APositionFarOffTheScreenSaturatesAndNotANumberIsZero) {
    constexpr auto most = std::numeric_limits<std::int32_t>::max();
    constexpr auto least = std::numeric_limits<std::int32_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double posX, posY;
        std::int32_t x, y;
    };
    // 1280 x 800 screen, a 10 x 10 window.
    const Case cases[] = {
        {4e6, -4e6, most, least},  // past the 32-bit range, but not past a 64-bit long
        {1e300, -1e300, most, least},
        {inf, -inf, most, least},
        {nan, nan, 0, 0},
        {0.5, 0.5, 635, 395},
    };
    for (const auto& c : cases) {
        state.bind_layout.posX = c.posX;
        state.bind_layout.posY = c.posY;
        show(three_by_three(0.5));
        pass(0ms);
        ASSERT_FALSE(alert.presents.empty());
        EXPECT_EQ(alert.presents.back().x, c.x) << c.posX;
        EXPECT_EQ(alert.presents.back().y, c.y) << c.posY;
    }
}

// The pixel at (4, 4) is the first content pixel inside the 4-pixel border.
TEST_F(Popup, FadesAfterItsDurationAndGoes) {
    show(three_by_three(1));
    pass(1000ms);
    EXPECT_EQ(presented_alpha(4, 4), 255);
    pass(1750ms);
    EXPECT_EQ(presented_alpha(4, 4), 128);  // round(255 x 0.5)
    EXPECT_TRUE(alert.visible);
    pass(2000ms);
    EXPECT_FALSE(alert.visible);

    state.bind_layout.fadeMs = 0;
    // The same showing comes back after it had ended, because visibility follows from the elapsed
    // time and the current layout on each pass.
    pass(1499ms);
    EXPECT_TRUE(alert.visible);
    pass(1500ms);
    EXPECT_FALSE(alert.visible);
}

TEST_F(Popup, HiddenWithoutAPictureToShow) {
    pass(0ms);
    EXPECT_TRUE(alert.presents.empty());
    show(three_by_three(1));
    pass(0ms);
    ASSERT_TRUE(alert.visible);

    show(OverlayBind{"s", "", BindKind::sound});
    pass(0ms);
    EXPECT_FALSE(alert.visible);

    show(three_by_three(1));
    pass(0ms);
    // The frames vanish while the pop-up is up, so the pass must hide the window without a frame
    // to read.
    state.binds[0].frames.clear();
    pass(0ms);
    EXPECT_FALSE(alert.visible);
}

// No font is loaded here, so both texts end as one transparent pixel with the 4-pixel border: 1 +
// 8 = 9.
TEST_F(Popup, AnEmptyTextOrAMissingFontIsANineByNineTransparentWindow) {
    for (const char* text : {"", "words"}) {
        OverlayBind bind{"t", "", BindKind::text};
        bind.text = text;
        show(bind);
        pass(0ms);
        const auto& p = alert.presents.back();
        EXPECT_EQ(p.width, 9u) << text;
        EXPECT_EQ(p.height, 9u) << text;
        EXPECT_EQ(p.bgra, std::vector<std::uint8_t>(9 * 9 * 4, 0)) << text;
    }
}

TEST_F(Popup, ATextIsLaidOutOncePerShowing) {
    PEXLOR_REQUIRE_DEJAVU();
    font = testing::dejavu_sans();
    ASSERT_NE(font, nullptr);
    OverlayBind bind{"t", "", BindKind::text};
    bind.text = "Hi";
    bind.textSize = 700;  // clamped to 512
    bind.colour = 0xFF00FF00;
    show(bind);
    pass(0ms);
    pass(1600ms);
    pass(1800ms);
    // Three passes, two of them within the fade, ask for the font once: fading reuses the laid-out
    // text.
    EXPECT_EQ(font_requests, 1);
    const auto& p = alert.presents.back();
    EXPECT_GE(p.height, 512u + 2 + 8);  // at least the clamped pixel size, with margin and frame
    // The upper bound shows that the requested 700 was not used.
    EXPECT_LT(p.height, 700u);
    // The peak alpha is taken because glyph positions depend on the font; a fully covered pixel
    // carries just the fade, 1 - 300/500 = 0.4.
    std::uint8_t highest = 0;
    for (std::size_t i = 3; i < p.bgra.size(); i += 4) highest = std::max(highest, p.bgra[i]);
    EXPECT_EQ(highest, 102);  // round(255 x 0.4)

    state.showing_bind->started = start + 5ms;  // a new trigger lays it out again
    pass(100ms);
    EXPECT_EQ(font_requests, 2);
}

TEST_F(Popup, APictureTooLargeIsHiddenWithOneWarningPerShowing) {
    system::testing::LogCapture log("pexlor_overlay");
    // The side would be 3e7 pixels. The second pass fails the same way but must not log again.
    show(three_by_three(1e7));
    pass(0ms);
    pass(100ms);
    EXPECT_FALSE(alert.visible);
    EXPECT_TRUE(alert.presents.empty());
    const std::string once = log.text();
    EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), 1) << once;
    EXPECT_NE(once.find("warning bind pop-up of "), std::string::npos) << once;

    // A changed start time counts as a new showing, so the warning is due once more.
    state.showing_bind->started = start + 1ms;
    pass(200ms);
    const std::string twice = log.text();
    EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 2) << twice;
}

}  // namespace
}  // namespace bind_popup_test
}  // namespace pexlor::overlay
