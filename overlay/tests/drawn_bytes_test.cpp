// The bytes the crosshair and radar windows receive, pinned over a run of
// passes: any change in how they are drawn that moves one byte fails here.
// The passes share one renderer, as in the program, so whatever it keeps
// from one pass to the next is checked too; a pinned value is the SipHash of
// a present's position, size and pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/siphash.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/loop/render_layers.hpp"
#include "overlay/tests/shown_radar.hpp"

namespace pexlor::overlay {
namespace drawn_bytes_test {
namespace {

// Hands the drawing a buffer full of old bytes, as a window's own memory is:
// a byte the pass leaves unwritten shows up in the digest.
class RecordingWindow final : public LayeredWindowPort {
public:
    std::expected<void, std::string> present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> bgra) override {
        core::SipHasher hasher(1, 3);
        // Position and size go into the digest ahead of the pixels, so a window that merely moves
        // changes its value. The casts map negative positions onto distinct unsigned values.
        hasher.update_u32(static_cast<std::uint32_t>(x));
        hasher.update_u32(static_cast<std::uint32_t>(y));
        hasher.update_u32(width);
        hasher.update_u32(height);
        hasher.update(bgra);
        digests.push_back(hasher.finish());
        return {};
    }
    std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height, const DrawPixels& draw) override {
        // assign overwrites the whole buffer on each pass, even when the size is unchanged, so no
        // bytes of an earlier present survive to hide a gap in the drawing.
        memory_.assign(std::size_t{width} * height * 4, 0xA5);
        draw(memory_);
        return present(x, y, width, height, memory_);
    }
    // A hide leaves a 0 in the same list as the presents, so the tables can expect it like any
    // other digest.
    void hide() override { digests.push_back(0); }
    WindowHandle handle() const override { return {}; }

    std::vector<std::uint64_t> digests;  // 0 for a hide

private:
    std::vector<std::uint8_t> memory_;
};

// One recorder for each window the renderer draws to. The tests render through all() and then read
// the digests from the members, so the struct has to live as long as the passes.
struct Windows {
    RecordingWindow crosshair, alert, audio;
    LayerWindows all() { return {crosshair, alert, audio}; }
};

// Each non-empty key becomes one frame, so leaving out the second gives a still picture. For size
// 64 the main shape gets 25.6, 2 and 4, and the circle 28.8 and 1.
CrosshairFrames shape_frames(std::uint32_t size, std::string_view first, std::string_view second = {}) {
    CrosshairFrames frames{{}, size, size};
    for (const auto key : {first, second}) {
        if (key.empty()) continue;
        auto raster = core::create_raster(size, size);
        const double s = size;
        // The lower bound of 1.0 matters for small pictures: at size 48 the circle below would
        // otherwise get 48 / 64 = 0.75.
        core::draw_shape(*raster, key, 0xFF00FF00u, {s * 0.4, std::max(1.0, s / 32), s / 16});
        // The circle has an alpha of 0xC0, so the pinned bytes also cover source pixels that are
        // neither clear nor opaque.
        core::draw_shape(*raster, "circle", 0xC00000FFu, {s * 0.45, std::max(1.0, s / 64), 0});
        frames.frames.push_back({raster->pixels, 50});
    }
    return frames;
}

// Levels run evenly from the first value to the last, both included. It needs n of at least 2,
// because the step is divided by n - 1.
std::vector<float> ramp(std::size_t n, float from, float to) {
    std::vector<float> levels(n);
    for (std::size_t i = 0; i < n; ++i) levels[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
    return levels;
}

// The cases build on each other: each one changes the state the previous one left, and one
// renderer runs them all. Inserting, removing or reordering a case can therefore change the
// digests of those after it.
TEST(DrawnBytes, CrosshairPassesAreUnchanged) {
    OverlayState state;
    state.appearance.visible = true;
    struct Case {
        const char* what;
        void (*change)(OverlayState&);
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"64 cross, scale 1", [](OverlayState& s) { s.frames = shape_frames(64, "cross"); }, 2958695907816728445u},
        {"the same pass again", [](OverlayState&) {}, 2958695907816728445u},
        {"scale 4, thickness 4, outline, gap",
         [](OverlayState& s) {
             s.appearance.scale = 4.0;
             s.appearance.thickness = 4.0;
             s.appearance.outlineColor = 0xB0102030u;
             s.appearance.gap = 3.0;
         },
         3642214716008854195u},
        {"opacity and colour mask",
         [](OverlayState& s) {
             s.appearance.opacity = 0.6;
             s.appearance.colorMask = 0x80FF8040u;
         },
         12087557338557654988u},
        {"odd scale, offsets", [](OverlayState& s) {
             s.appearance.scale = 1.37;
             s.appearance.offsetX = -7.5;
             s.appearance.offsetY = 3.25;
         },
         10687776213373875804u},
        {"ring on", [](OverlayState& s) {
             s.ring.enabled = true;
             s.ring_radius = 41.5;
         },
         6045835175660870273u},
        {"ring grows", [](OverlayState& s) { s.ring_radius = 77.25; }, 4306002020154433492u},
        {"ring shrinks, cross shape", [](OverlayState& s) {
             s.ring.shape = RingShape::cross;
             s.ring_radius = 20.0;
         },
         17685072469329447662u},
        {"square ring, thick", [](OverlayState& s) {
             s.ring.shape = RingShape::square;
             s.ring.thickness = 5.0;
         },
         17504460754248561180u},
        {"ring off, two frames", [](OverlayState& s) {
             s.ring.enabled = false;
             // Resetting the appearance drops the mask, opacity, gap and offsets of the earlier
             // cases. It also drops visible, which is why that is set again at once.
             s.appearance = {};
             s.appearance.visible = true;
             s.appearance.scale = 2.0;
             s.appearance.outlineColor = 0xFF000000u;
             s.frames = shape_frames(48, "cross", "dot");
         },
         17406675041720386506u},
        {"second frame", [](OverlayState& s) { s.frame_index = 1; }, 2269639919884603033u},
        {"first frame again", [](OverlayState& s) { s.frame_index = 0; }, 17406675041720386506u},
        {"frame index out of range", [](OverlayState& s) { s.frame_index = 7; }, 17406675041720386506u},
        {"pixels changed in place", [](OverlayState& s) {
             // The frame index is still 7, which draws frame 0, so the front frame is the one to
             // edit. Every seventh pixel loses its alpha while size and frame count stay the same,
             // so a renderer that kept its old result on those grounds would fail.
             CrosshairFrames changed = *s.frames;
             auto& pixels = changed.frames.front().pixels;
             for (std::size_t i = 0; i < pixels.size(); i += 4 * 7) pixels[i + 3] = 0;
             s.frames = std::move(changed);
         },
         9941152336139208593u},
        {"hidden", [](OverlayState& s) { s.appearance.visible = false; }, 0},
        {"shown again, 512 cross, scale 4, thickness 4, outline, gap", [](OverlayState& s) {
             s.appearance.visible = true;
             s.appearance.scale = 4.0;
             s.appearance.thickness = 4.0;
             s.appearance.outlineColor = 0xFF000000u;
             s.appearance.gap = 6.0;
             s.frames = shape_frames(512, "cross");
             // The index has been 7 since the out-of-range case, so it is put back before the new
             // single-frame picture is drawn.
             s.frame_index = 0;
         },
         9946715481531044264u},
        {"smaller again", [](OverlayState& s) { s.frames = shape_frames(33, "circle"); }, 15855020903885018058u},
    };
    Windows windows;
    LayerRenderer renderer;
    for (const auto& c : cases) {
        c.change(state);
        renderer.render_layers(windows.all(), state, {2560, 1440});
        // The list must hold something before back() is read. Taking the last entry means that an
        // unchanged pass may present again or not: the window's current bytes are the same either
        // way.
        ASSERT_FALSE(windows.crosshair.digests.empty());
        EXPECT_EQ(windows.crosshair.digests.back(), c.digest) << c.what;
    }
}

// Keeps its memory from present to present and says so, as a DIB section
// does. Whether a pass wrote the whole window shows in its first pixel,
// marked before the pass and put back when the pass left it alone.
class HoldingWindow final : public LayeredWindowPort {
public:
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t> bgra) override {
        memory_.assign(bgra.begin(), bgra.end());
        return {};
    }
    std::expected<void, std::string> present_redrawn(std::int32_t, std::int32_t, std::uint32_t width,
                                                     std::uint32_t height, const RedrawPixels& draw) override {
        // Memory counts as held when its byte count fits the new size. On the first pass it is
        // empty, so the drawing is told that nothing can be kept.
        const bool held = memory_.size() == std::size_t{width} * height * 4;
        if (!held) memory_.assign(std::size_t{width} * height * 4, 0xA5);
        // The first pixel has to be saved before the mark goes over it. Otherwise a partial pass
        // would leave the mark in memory and the comparison with the full redraw would fail.
        const std::array<std::uint8_t, 4> first{memory_[0], memory_[1], memory_[2], memory_[3]};
        const std::array<std::uint8_t, 4> mark{0x5A, 0x5A, 0x5A, 0x5B};
        std::ranges::copy(mark, memory_.begin());
        draw(memory_, held);
        // The mark is gone only if the pass wrote the first pixel. A ring step touches boxes
        // around the crosshair and not the window's corner, so there the mark survives and the
        // saved pixel is put back.
        wrote_all = !std::ranges::equal(mark, std::span(memory_).first(4));
        if (!wrote_all) std::ranges::copy(first, memory_.begin());
        return {};
    }
    void hide() override {}
    WindowHandle handle() const override { return {}; }

    const std::vector<std::uint8_t>& memory() const { return memory_; }
    bool wrote_all = false;

private:
    std::vector<std::uint8_t> memory_;
};

// Keeps the last bytes it was given; its memory holds nothing from before.
class KeepingWindow final : public LayeredWindowPort {
public:
    std::expected<void, std::string> present_drawn(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height, const DrawPixels& draw) override {
        // A new buffer is made for each call, so the drawing can take nothing from an earlier pass
        // and has to produce every byte itself.
        std::vector<std::uint8_t> memory(std::size_t{width} * height * 4, 0xA5);
        draw(memory);
        return present(x, y, width, height, memory);
    }
    std::expected<void, std::string> present(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t> bgra) override {
        bytes.assign(bgra.begin(), bgra.end());
        // The count lets the test prove that the bytes belong to the current pass and were not
        // left over from an earlier one.
        ++presents;
        return {};
    }
    void hide() override {}
    WindowHandle handle() const override { return {}; }

    std::vector<std::uint8_t> bytes;
    int presents = 0;
};

// A ring step writes back only the last ring's box and the new one; the
// window must end up with the bytes a full redraw gives it.
TEST(DrawnBytes, ARingStepLeavesTheBytesOfAFullRedraw) {
    OverlayState state;
    state.appearance.visible = true;
    state.appearance.scale = 4.0;
    state.appearance.thickness = 2.0;
    state.appearance.outlineColor = 0xB0102030u;
    state.appearance.gap = 3.0;  // a cleared box in the kept rows, under the ring's box
    state.frames = shape_frames(64, "cross", "dot");
    state.ring.enabled = true;
    state.ring_radius = 41.5;
    struct Case {
        const char* what;
        void (*change)(OverlayState&, ScreenSize&);
        // Whether the pass is expected to write the whole window. It is not read for the hidden
        // and ring-off cases, which the loop skips before its checks.
        bool wrote_all;
    };
    const Case cases[] = {
        {"ring on", [](OverlayState&, ScreenSize&) {}, true},
        {"ring grows", [](OverlayState& s, ScreenSize&) { s.ring_radius = 77.25; }, false},
        {"ring shrinks past the gap", [](OverlayState& s, ScreenSize&) { s.ring_radius = 2.0; }, false},
        {"a fraction of a pixel", [](OverlayState& s, ScreenSize&) { s.ring_radius = 2.3; }, false},
        {"the ring's own settings: a new composition", [](OverlayState& s, ScreenSize&) { s.ring.shape = RingShape::square; }, true},
        {"square ring grows", [](OverlayState& s, ScreenSize&) { s.ring_radius = 60.0; }, false},
        {"next frame", [](OverlayState& s, ScreenSize&) { s.frame_index = 1; }, true},
        {"ring step on it", [](OverlayState& s, ScreenSize&) { s.ring_radius = 30.0; }, false},
        {"hidden", [](OverlayState& s, ScreenSize&) { s.appearance.visible = false; }, false},
        {"shown again with the ring moved", [](OverlayState& s, ScreenSize&) {
             // Hiding does not cost the kept rows: the first pass after it is still expected to be
             // a partial one, even though the ring has moved meanwhile. Switching the ring off
             // does, as the case after that shows.
             s.appearance.visible = true;
             s.ring_radius = 55.5;
         },
         false},
        {"ring off", [](OverlayState& s, ScreenSize&) { s.ring.enabled = false; }, false},
        {"ring on again at its last radius", [](OverlayState& s, ScreenSize&) { s.ring.enabled = true; }, true},
        {"another screen", [](OverlayState&, ScreenSize& screen) { screen = {1920, 1080}; }, true},
    };
    HoldingWindow held;
    KeepingWindow redrawn;
    RecordingWindow alert, audio;
    // Two renderers see the same states in the same order. Sharing one would let whatever it keeps
    // for one window influence what it draws into the other.
    LayerRenderer stepping, redrawing;
    ScreenSize screen{2560, 1440};
    for (const auto& c : cases) {
        c.change(state, screen);
        const int presents = redrawn.presents;
        // Both renderers run even for the cases that are not checked below, because what they keep
        // from those passes affects the next case.
        stepping.render_layers({held, alert, audio}, state, screen);
        redrawing.render_layers({redrawn, alert, audio}, state, screen);
        if (!state.appearance.visible || !state.ring.enabled) continue;
        // Exactly one new present must have arrived, or the comparison below would be made against
        // bytes from an older pass.
        ASSERT_EQ(redrawn.presents, presents + 1) << c.what;
        EXPECT_EQ(held.memory(), redrawn.bytes) << c.what;
        // Equal bytes alone would also pass if each step redrew everything. This check pins which
        // changes take the partial path and which need a new composition.
        EXPECT_EQ(held.wrote_all, c.wrote_all) << c.what;
    }
}

// As with the crosshair cases, each change adds to the state before it, and one renderer is used
// throughout. Style and size switch back and forth so that anything kept from one style or size
// shows if it leaks into the next.
TEST(DrawnBytes, RadarPassesAreUnchanged) {
    OverlayState state;
    state.audio = shown_radar();
    struct Case {
        const char* what;
        void (*change)(AudioOverlay&);
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"radar", [](AudioOverlay&) {}, 11136328636803685777u},
        {"spectrum", [](AudioOverlay& a) { a.style = 0; }, 5026324445248831003u},
        {"spectrum, ramp, arrow right", [](AudioOverlay& a) {
             // The left levels rise from -80 to 5 while the right ones fall from -10 to -70.
             // Swapped or reversed channels would therefore change the bytes, and the last left
             // values also go above zero.
             a.frame.left = ramp(128, -80.0f, 5.0f);
             a.frame.right = ramp(128, -10.0f, -70.0f);
             a.frame.direction = 0.4f;
         },
         15958427244310858468u},
        {"the same again", [](AudioOverlay&) {}, 15958427244310858468u},
        {"spectrum at 1024", [](AudioOverlay& a) { a.size = 1024.0; }, 10840205257299333575u},
        {"bars at 1024", [](AudioOverlay& a) { a.style = 1; }, 8310224042099536971u},
        {"radar at 1024", [](AudioOverlay& a) { a.style = 2; }, 10547190868541560257u},
        {"radar, most sectors, translucent colour", [](AudioOverlay& a) {
             a.slices = 24;
             a.sectorBars = 9;
             a.colour = 0x80FFC080u;
             a.accentColour = 0xFF2040E0u;
         },
         11065125430355462230u},
        {"radar, fewest sectors, opacity", [](AudioOverlay& a) {
             a.slices = 3;
             a.sectorBars = 1;
             a.opacity = 0.55;
         },
         749373100941463256u},
        {"radar, silent, arrow left", [](AudioOverlay& a) {
             // Every level is -80, the value the ramp above starts from, so what remains is the
             // drawing that does not depend on the sound, plus the arrow at its leftmost
             // direction.
             a.frame.left.assign(64, -80.0f);
             a.frame.right.assign(64, -80.0f);
             a.frame.direction = -1.0f;
         },
         8343728174545884370u},
        {"bars, NaN and loud, no dot", [](AudioOverlay& a) {
             a.style = 1;
             a.centerDot = false;
             // NaN compares false with everything, so a simple range check can let it through. The
             // pinned digest requires the drawing to turn it into the same bytes on every run.
             a.frame.left.assign(40, std::numeric_limits<float>::quiet_NaN());
             a.frame.right.assign(40, 3.0f);
             a.frame.direction = 0.1f;
         },
         6101030908903574007u},
        {"bars, odd size near an edge", [](AudioOverlay& a) {
             a.size = 301.7;
             a.posX = -1.0;
             a.posY = 0.97;
         },
         17788073087161415363u},
        {"hidden", [](AudioOverlay& a) { a.visible = false; }, 0},
        {"shown again as a small spectrum", [](AudioOverlay& a) {
             a.visible = true;
             a.style = 0;
             a.size = 40.0;
             // Only the left channel is replaced. The right one still has the 40 loud levels from
             // the NaN case, so this pass also draws two channels of different lengths, 16 and 40.
             a.frame.left = ramp(16, -60.0f, 0.0f);
         },
         994362412249088604u},
        {"radar at 1024 after the small one", [](AudioOverlay& a) {
             // Going from size 40 straight to 1024 makes everything the renderer keeps grow again.
             // The slices and bars are set anew because the earlier cases left them at 3 and 1.
             a.style = 2;
             a.size = 1024.0;
             a.slices = 12;
             a.sectorBars = 5;
         },
         16364404066279713811u},
        {"spectrum at 1024 after the radar", [](AudioOverlay& a) { a.style = 0; }, 8640561434922970374u},
    };
    Windows windows;
    LayerRenderer renderer;
    for (const auto& c : cases) {
        c.change(state.audio);
        renderer.render_layers(windows.all(), state, {1920, 1080});
        // The audio window must have received a present or a hide before its last digest is read.
        // The crosshair and alert windows are drawn to as well, but their digests are not looked
        // at here.
        ASSERT_FALSE(windows.audio.digests.empty());
        EXPECT_EQ(windows.audio.digests.back(), c.digest) << c.what;
    }
}

}  // namespace
}  // namespace drawn_bytes_test
}  // namespace pexlor::overlay
