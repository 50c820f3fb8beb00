// The magnifier lens on a real X screen: the overlay's own windows fed by a
// scripted capture of a screen-sized window, following the X pointer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "core/raster/color.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "overlay/loop/render_layers.hpp"
#include "overlay/tests/fake_window_capture.hpp"
#include "overlay/tests/fake_window_facts.hpp"
#include "overlay/loop/win32/overlay_platform.hpp"
#include "screen_harness.hpp"

namespace pexlor::overlay {
namespace lens_screen_test {
namespace {

using namespace screen_test;

// The overlay thread runs with real windows and the real pointer, but its window queries and
// captured frames are scripted, so the magnified picture is known in advance. The fixture starts
// that thread, moves the X pointer, and compares screenshots with a lens that lens_at draws
// through the same capture and render functions. Both sides use the fixture's settings, so a
// change to them must also be sent to the overlay before a comparison. This handle ties the
// scripted window, its capture surface and the magnifier target together.
constexpr WindowHandle kTarget = 0x77;

// The Win32 platform with the window queries and the capture scripted.
class ScriptedCapturePlatform final : public OverlayPlatform {
public:
    ScriptedCapturePlatform(int screen_w, int screen_h) {
        facts_.add({.handle = kTarget,
                    .title = u"Scripted game",
                    .compositor = WindowBounds{0, 0, screen_w, screen_h},
                    .rect = WindowBounds{0, 0, screen_w, screen_h}});
        // The surface has the same size as the window's bounds, so a pointer position on the
        // screen is the same position in the captured picture.
        capture_.surfaces[kTarget] = {static_cast<std::uint32_t>(screen_w), static_cast<std::uint32_t>(screen_h)};
        // A frame a pass for longer than the test runs, as a game redraws.
        for (std::int64_t frame = 0; frame < 20'000; ++frame) capture_.frames.push_back(10'000'000 + frame * 166'667);
    }
    void set_dpi_awareness() override { real_->set_dpi_awareness(); }
    std::expected<std::unique_ptr<LayeredWindowPort>, std::string> create_window(OverlayWindowKind kind) override {
        return real_->create_window(kind);
    }
    std::uint32_t current_thread_id() override { return real_->current_thread_id(); }
    // Waiting and pumping both stay with the real platform, so messages to the real windows and
    // wake-ups of the thread still arrive.
    void wait_for_messages(std::optional<std::chrono::milliseconds> timeout) override {
        real_->wait_for_messages(timeout);
    }
    PumpedMessages pump_messages() override { return real_->pump_messages(); }
    ScreenSize screen_size() override { return real_->screen_size(); }
    WorkArea work_area() override { return real_->work_area(); }
    std::uint32_t system_dpi() override { return real_->system_dpi(); }
    std::string fonts_folder() override { return real_->fonts_folder(); }
    std::chrono::steady_clock::time_point now() override { return real_->now(); }
    // Hands out a pointer to a member, valid only while this platform lives; the same goes for the
    // capture below.
    WindowFacts* window_facts() override { return &facts_; }
    WindowCaptureService* window_capture() override { return &capture_; }
    // The pointer is not scripted: the lens has to follow where the harness really moves it.
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() override {
        return real_->cursor_position();
    }

private:
    std::unique_ptr<OverlayPlatform> real_ = make_win32_overlay_platform();
    testing::FakeWindowFacts facts_;
    testing::FakeWindowCapture capture_;
};

class LensOnScreen : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests may use the overlay
    // without checking that it exists.
    void SetUp() override {
        ASSERT_TRUE(harness.available()) << "run through tools/wine/screenshot-harness.sh";
        auto made = background_window(screen_w, screen_h);
        ASSERT_TRUE(made) << made.error();
        // Kept in the fixture so that the background stays up for the whole test.
        background = std::move(*made);
        settings.target = kTarget;
        settings.enabled = true;
        settings.autoFocused = false;
        settings.size = 64;
        settings.zoom = 2;
        settings.ringColour = 0xFF00C8FF;  // opaque orange

        // The overlay gets a factory instead of a finished platform. The lambda reads the screen
        // size through `this`, so the fixture has to be alive when it runs.
        auto spawned = spawn_overlay_with(
            nullptr, [this] { return std::make_unique<ScriptedCapturePlatform>(screen_w, screen_h); },
            &wake_overlay_thread);
        ASSERT_TRUE(spawned) << spawned.error();
        overlay.emplace(std::move(*spawned));
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, and then there is no overlay to shut down.
        if (overlay) overlay->shutdown();
    }

    // What the lens window shows centred on (x, y), drawn as the overlay draws it.
    Expected lens_at(std::int32_t x, std::int32_t y) {
        // Fresh fakes for each call, apart from those the overlay thread is using, so nothing is
        // shared between the threads. One frame is enough for a single picture.
        testing::FakeWindowFacts facts;
        testing::FakeWindowCapture capture;
        capture.surfaces[kTarget] = {static_cast<std::uint32_t>(screen_w), static_cast<std::uint32_t>(screen_h)};
        capture.frames.push_back(10'000'000);
        CommandContext context{.window_facts = &facts, .window_capture = &capture};
        OverlayState state;
        state.magnifier = settings;
        state.mouse = {x, y};
        // The order counts: the capture is started on the state, the read-back then works on that
        // state, and the renderer draws from the result.
        start_magnifier_capture(state, kTarget, context);
        lens_read_back(state, {0, 0, screen_w, screen_h}, {screen_w, screen_h}, {});
        // The renderer takes its windows in this order. The lens is drawn in the crosshair's
        // window, so only that recording is returned.
        RecordingWindow crosshair, alert, audio;
        LayerRenderer().render_layers({crosshair, alert, audio}, state, {screen_w, screen_h});
        return crosshair.last;
    }
    void move_pointer(int x, int y) {
        const auto failed = harness.input("mousemove " + std::to_string(x) + " " + std::to_string(y));
        ASSERT_FALSE(failed) << *failed;
    }
    // The lens where it should be, and nothing of it where it was.
    void expect_lens_follows(int x, int y, const Expected& before) {
        // The pointer moves before the expected picture is made, and the polling then gives the
        // overlay time to catch up.
        move_pointer(x, y);
        const Expected want = lens_at(x, y);
        ASSERT_GT(want.width, 0u) << "the lens is drawn";
        // The size rounded up plus 8 pixels: 64 gives 72. Centred on (300, 240), the window
        // therefore starts at (264, 204).
        const int side = static_cast<int>(std::ceil(settings.size)) + 8;
        EXPECT_EQ(want.x, std::lround(x - side / 2.0)) << "round(cx - c)";
        EXPECT_EQ(want.y, std::lround(y - side / 2.0));
        const Comparison shown = poll_screen(harness, screen_w, screen_h, &want, around(want));
        EXPECT_EQ(shown.mismatches, 0u) << "lens at (" << x << ", " << y << "): " << shown.first;
        // At least half of the square must be drawn, 72 x 72 / 2 = 2592 pixels, which also holds
        // for the round lens.
        EXPECT_GT(shown.drawn, static_cast<std::size_t>(side * side / 2)) << "the zoomed pattern and the ring";
        // A zero width stands for no earlier position, as on the first move of each shape.
        if (before.width == 0) return;
        // The old area is compared with the new lens and not with a bare background, so the check
        // stays right if the two areas overlap.
        const Comparison left = poll_screen(harness, screen_w, screen_h, &want, around(before));
        EXPECT_EQ(left.mismatches, 0u) << "where the lens was: " << left.first;
    }

    const int screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    Harness harness;
    std::unique_ptr<win32::LayeredWindow> background;
    MagnifierSettings settings;
    // Empty until SetUp has started the thread. As the last member it is destroyed first, before
    // the settings and the background.
    std::optional<OverlayHandle> overlay;
};

TEST_F(LensOnScreen, RoundAndSquareLensesFollowThePointer) {
    for (const bool square : {false, true}) {
        SCOPED_TRACE(square ? "square" : "round");
        // Set before anything else, because lens_at reads the same settings as the command sent
        // below.
        settings.square = square;
        move_pointer(300, 240);
        overlay->send(command::SetMagnifier{settings});
        expect_lens_follows(300, 240, {});
        // The earlier lens is drawn again with the current shape, to learn which area must now be
        // clear of it.
        expect_lens_follows(520, 333, lens_at(300, 240));
    }
    // Default settings switch the lens off. The fixture's own settings stay as they were, so
    // lens_at can still give the area of the last lens.
    overlay->send(command::SetMagnifier{MagnifierSettings{}});
    const Expected last = lens_at(520, 333);
    const Comparison gone = poll_screen(harness, screen_w, screen_h, nullptr, around(last));
    EXPECT_EQ(gone.mismatches, 0u) << "switched off, the lens leaves the screen: " << gone.first;
}

}  // namespace
}  // namespace lens_screen_test
}  // namespace pexlor::overlay
