// The dynamic ring on a real X screen, driven by a movement key typed on the
// X keyboard into an ordinary window that keeps receiving it.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/raster/color.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "overlay/loop/render_layers.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace ring_screen_test {
namespace {

using namespace screen_test;

class RingOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
        auto made = background_window(screen_w, screen_h);
        ASSERT_TRUE(made) << made.error();
        background = std::move(*made);
        ASSERT_TRUE(game.created());

        // A 21 x 21 one-pixel cross.
        std::vector<std::uint8_t> cross(21 * 21 * 4, 0);
        for (std::size_t i = 0; i < 21; ++i)
            for (const std::size_t at : {(10 * 21 + i) * 4, (i * 21 + 10) * 4}) {
                cross[at] = 0xFF;
                cross[at + 1] = 0x30;
                cross[at + 3] = 0xFF;
            }
        state.frames = {{{cross, 0}}, 21, 21};
        state.appearance.visible = true;
        state.ring.baseRadius = 30;
        state.ring.maxRadius = 90;

        auto spawned = spawn_overlay(nullptr);
        ASSERT_TRUE(spawned) << spawned.error();
        ASSERT_NE(spawned->thread_id(), 0u);
        overlay.emplace(std::move(*spawned));
        overlay->send(command::SetFrames{*state.frames});
        overlay->send(command::SetAppearance{state.appearance});
    }
    void TearDown() override {
        if (overlay) overlay->shutdown();
    }

    void set_ring(bool enabled) {
        state.ring.enabled = enabled;
        overlay->send(command::SetRing{state.ring});
    }
    // What the crosshair window shows with the ring at this radius.
    Expected with_radius(double radius) {
        state.ring_radius = radius;
        RecordingWindow crosshair, alert, audio;
        LayerRenderer().render_layers({crosshair, alert, audio}, state, {screen_w, screen_h});
        return crosshair.last;
    }
    // The largest ring's window and margin: wherever any ring could show.
    Region ring_area() {
        const bool enabled = state.ring.enabled;
        state.ring.enabled = true;
        const Region area = around(with_radius(90));
        state.ring.enabled = enabled;
        return area;
    }
    Comparison poll(const Expected& want, std::chrono::milliseconds limit = 20s) {
        return poll_screen(harness, screen_w, screen_h, &want, ring_area(), limit);
    }
    // One screenshot, however long it takes.
    Comparison look(const Expected& want) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto shot = harness.screenshot();
            if (shot.size() == static_cast<std::size_t>(screen_w) * screen_h * 3)
                return compare(shot, screen_w, screen_h, &want, ring_area());
        }
        return {1, 0, "no screenshot"};
    }
    void input(const std::string& steps) {
        const auto failed = harness.input(steps);
        ASSERT_FALSE(failed) << steps << ": " << *failed;
    }

    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    Harness harness;
    std::unique_ptr<win32::LayeredWindow> background;
    FocusWindow game{L"Pexlor ring target"};
    OverlayState state;
    std::optional<OverlayHandle> overlay;
};

TEST_F(RingOnScreen, HeldMovementKeyWidensItAndNoStaleKeyCountsAfterDisabling) {
    set_ring(true);
    const Expected base = with_radius(30), widest = with_radius(90);
    Comparison at_base = poll(base);
    ASSERT_EQ(at_base.mismatches, 0u) << "ring at the base radius: " << at_base.first;
    EXPECT_GT(at_base.drawn, 150u) << "cross and ring on the screen";

    const auto unfocused = game.take_focus(harness, "Pexlor ring target");
    ASSERT_FALSE(unfocused) << *unfocused;
    input("keydown w");
    const Comparison widened = poll(widest);
    EXPECT_EQ(widened.mismatches, 0u) << "held W: the widest ring: " << widened.first;
    input("keyup w");
    at_base = poll(base);
    EXPECT_EQ(at_base.mismatches, 0u) << "released W: back to the base radius: " << at_base.first;
    pump_own_messages();
    EXPECT_GT(game.key_downs('W'), 0) << "the focused window still got W";
    EXPECT_GT(game.key_ups('W'), 0);

    // Held while the ring goes off, released while nothing watches.
    input("keydown w");
    ASSERT_EQ(poll(widest).mismatches, 0u);
    set_ring(false);
    const Comparison off = poll(with_radius(90));  // disabled: the cross alone, in its small window
    ASSERT_EQ(off.mismatches, 0u) << "ring off: " << off.first;
    input("keyup w");
    set_ring(true);
    at_base = poll(base);
    ASSERT_EQ(at_base.mismatches, 0u) << "enabled again: the base radius: " << at_base.first;
    // A stale key would grow the ring to 90 within 240 ms of its first pass:
    // every screenshot until one asked for well after that shows the base radius.
    const auto grown_by = Clock::now() + 500ms;
    for (bool late = false; !late;) {
        late = Clock::now() >= grown_by;
        const Comparison still = look(base);
        ASSERT_EQ(still.mismatches, 0u) << "the ring grew with no key held: " << still.first;
    }
}

}  // namespace
}  // namespace ring_screen_test
}  // namespace pexlor::overlay
