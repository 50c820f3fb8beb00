#include "overlay/engine/magnifier_capture.hpp"

#include <gtest/gtest.h>

#include "overlay/engine/apply_command.hpp"
#include "overlay/tests/fake_window_capture.hpp"
#include "overlay/tests/fake_window_facts.hpp"

namespace pexlor::overlay {
namespace magnifier_capture_test {
namespace {

using Calls = std::vector<std::string>;

TEST(LensRegion, FollowsScaleZoomAndClampsToTheSurface) {
    MagnifierSettings s;
    s.size = 200;
    s.zoom = 2;
    const WindowBounds window{100, 50, 1280, 720};
    EXPECT_EQ(lens_region(s, {740, 410}, window, 1920, 1080), (LensRegion{885, 465, 1035, 615}));
    // Past the window's left edge the box is cut; far past it nothing is left.
    EXPECT_EQ(lens_region(s, {100, 410}, window, 1920, 1080), (LensRegion{0, 465, 75, 615}));
    EXPECT_EQ(lens_region(s, {-500, 410}, window, 1920, 1080), std::nullopt);
    // zoom 0.5 reads as 1, size 8 as 16.
    s.zoom = 0.5;
    s.size = 8;
    EXPECT_EQ(lens_region(s, {50, 50}, {0, 0, 100, 100}, 100, 100), (LensRegion{42, 42, 58, 58}));
}

TEST(FrameHistory, KeepsPlausibleIntervalsAndTheLatestSixty) {
    OverlayState state;
    const auto now = std::chrono::steady_clock::time_point{};
    record_frame_time(state, 1'000'000, now);
    record_frame_time(state, 1'167'000, now);  // 16.7 ms
    record_frame_time(state, 1'167'000, now);  // repeated: 0 ms
    record_frame_time(state, 26'167'000, now);  // 2500 ms gap
    record_frame_time(state, 26'334'000, now);
    EXPECT_EQ(state.frame_intervals_ms, (std::deque<double>{16.7, 16.7}));
    EXPECT_EQ(state.previous_frame_time, 26'334'000);
    for (int i = 1; i <= 70; ++i) record_frame_time(state, 26'334'000 + i * 100'000 + (i == 70 ? 1'000 : 0), now);
    ASSERT_EQ(state.frame_intervals_ms.size(), 60u);
    EXPECT_DOUBLE_EQ(state.frame_intervals_ms.back(), 10.1);
}

class Magnifier : public ::testing::Test {
protected:
    Magnifier() {
        facts.add({.handle = 10, .title = u"Game", .compositor = WindowBounds{0, 0, 400, 300}});
        facts.add({.handle = 20, .title = u"Editor", .compositor = WindowBounds{500, 0, 300, 300}});
        context.window_facts = &facts;
        context.window_capture = &capture;
    }
    void set(std::optional<WindowHandle> target, bool enabled = true, bool autoFocused = false) {
        MagnifierSettings s;
        s.target = target;
        s.enabled = enabled;
        s.autoFocused = autoFocused;
        s.size = 16;
        s.zoom = 1;
        apply_overlay_command(state, command::SetMagnifier{s}, context);
    }
    void upkeep(std::optional<ScreenPoint> cursor = std::nullopt) {
        magnifier_upkeep(state, cursor, {1920, 1080}, context);
    }
    Calls take_calls() { return std::exchange(capture.log.calls, {}); }

    testing::FakeWindowFacts facts;
    testing::FakeWindowCapture capture;
    CommandContext context;
    OverlayState state;
};

TEST_F(Magnifier, SetMagnifierStartsOnceAndStopsWithEverythingItHeld) {
    set(10);
    EXPECT_EQ(take_calls(), (Calls{"start 10", "exclude 4 true"}));
    set(10);  // same target: the capture keeps running
    EXPECT_TRUE(take_calls().empty());
    set(20);
    EXPECT_EQ(take_calls(), (Calls{"close 10", "exclude 4 false", "start 20", "exclude 4 true"}));
    state.status.fps = 60.0f;
    state.frame_rate.source = "capture";
    state.lens = LensPicture{};
    state.status_dirty = false;
    set(20, false);
    EXPECT_EQ(take_calls(), (Calls{"close 20", "exclude 4 false"}));
    EXPECT_FALSE(state.capture || state.lens || state.captured_window || state.status.fps || state.frame_rate.source);
    EXPECT_TRUE(state.status_dirty);
    EXPECT_TRUE(state.alerts.empty());
}

TEST_F(Magnifier, SetMagnifierNotices) {
    const struct {
        const char* what;
        std::optional<WindowHandle> target;
        bool autoFocused;
        WindowHandle foreground;
        const char* notice;
        const char* captured;
    } cases[] = {
        {"target closed, nothing focused", 99, true, 0, "Focus the window you want to magnify, then toggle the lens again.", nullptr},
        {"target closed, focus taken instead", 99, true, 20, nullptr, "20"},
        {"target closed, named", 99, false, 20, "The capture source window is gone \u2014 pick another.", nullptr},
        {"no target, named", std::nullopt, false, 20, "Pick a capture source to use the magnifier.", nullptr},
        {"no target, automatic: the upkeep decides", std::nullopt, true, 20, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        state = OverlayState{};
        facts.foreground = c.foreground;
        set(c.target, true, c.autoFocused);
        EXPECT_EQ(state.alerts, c.notice ? Calls{c.notice} : Calls{}) << c.what;
        EXPECT_EQ(state.captured_window ? std::to_string(*state.captured_window) : std::string{},
                  c.captured ? c.captured : "")
            << c.what;
    }
    // The named-mode hint shows only when the lens was off before.
    state = OverlayState{};
    set(std::nullopt, true, false);
    set(std::nullopt, true, false);
    EXPECT_EQ(state.alerts, Calls{"Pick a capture source to use the magnifier."});
}

TEST_F(Magnifier, FailedStartsQueueTheBackendsNoticeAndKeepNoCapture) {
    capture.init_error = "This version of Windows does not support window capture.";
    set(10);
    EXPECT_EQ(state.alerts, Calls{"This version of Windows does not support window capture."});
    EXPECT_FALSE(state.capture);
    capture.init_error.reset();
    capture.refused[10] = "could not capture that window: Access is denied. (0x80070005)";
    state.alerts.clear();
    set(10);
    EXPECT_EQ(state.alerts, Calls{"could not capture that window: Access is denied. (0x80070005)"});
    EXPECT_FALSE(state.capture);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Magnifier, UpkeepFollowsThePointerAndReadsBackNewFramesAndMoves) {
    set(10);
    state.layers_dirty = false;
    upkeep(ScreenPoint{100, 100});
    EXPECT_EQ(state.mouse, (ScreenPoint{100, 100}));
    EXPECT_TRUE(state.layers_dirty);
    EXPECT_FALSE(state.lens);  // no frame has come yet
    take_calls();

    capture.frames.push_back(5'000'000);
    upkeep();
    EXPECT_EQ(take_calls(), Calls{"read 10 92,92..108,108"});
    ASSERT_TRUE(state.lens);
    EXPECT_EQ(state.lens->region_width, 16u);
    EXPECT_EQ(state.lens->region_x, 92);
    EXPECT_EQ(state.lens->row_pitch, 16u * 4 + 8);
    EXPECT_EQ(state.lens->region[0], testing::pattern_byte(92, 92, 0));
    EXPECT_EQ(state.previous_frame_time, 5'000'000);

    upkeep();  // no frame, lens still: nothing to read
    EXPECT_TRUE(take_calls().empty());
    upkeep(ScreenPoint{150, 120});  // no frame, but the lens moved over a still window
    EXPECT_EQ(take_calls(), Calls{"read 10 142,112..158,128"});
    EXPECT_EQ(state.lens->region_x, 142);
    EXPECT_EQ(state.previous_frame_time, 5'000'000);

    // A resized window: the surface follows its size now.
    facts.windows[0].compositor = WindowBounds{0, 0, 800, 600};
    capture.frames.push_back(5'167'000);
    upkeep();
    EXPECT_EQ(state.lens->surface_width, 800u);
    EXPECT_EQ(state.frame_intervals_ms, std::deque<double>{16.7});
}

// A duplication shows one output: left on the old one, the lens went black.
TEST_F(Magnifier, AWindowMovedToAnotherOutputIsCapturedThere) {
    set(10);
    take_calls();
    upkeep(ScreenPoint{100, 100});
    EXPECT_TRUE(take_calls().empty()) << "unmoved: the capture stays";
    capture.window_output[10] = 2;
    capture.frames.push_back(5'000'000);
    upkeep();
    EXPECT_EQ(take_calls(), (Calls{"close 10", "start 10", "read 10 92,92..108,108"}));
    EXPECT_TRUE(state.lens);
    EXPECT_TRUE(state.alerts.empty());

    // Refused there: the lens goes with one notice.
    capture.refused[10] = "could not start capture: DuplicateOutput: Access is denied. (0x80070005)";
    capture.window_output[10] = 3;
    upkeep();
    upkeep();
    EXPECT_EQ(take_calls(), (Calls{"close 10", "exclude 4 false"}));
    EXPECT_EQ(state.alerts, Calls{"could not start capture: DuplicateOutput: Access is denied. (0x80070005)"});
    EXPECT_FALSE(state.capture || state.lens || state.captured_window);
}

TEST_F(Magnifier, UpkeepPicksTheFocusedWindowAndNoticesAClosedOne) {
    set(std::nullopt, true, true);
    facts.foreground = 0;
    upkeep();
    EXPECT_FALSE(state.capture);
    facts.foreground = 10;
    upkeep();
    EXPECT_EQ(state.captured_window, 10u);
    EXPECT_EQ(state.magnifier.target, 10u);

    facts.close(10);
    facts.foreground = 20;
    upkeep();  // closed, but the focus offers another window
    EXPECT_EQ(state.captured_window, 20u);
    EXPECT_TRUE(state.alerts.empty());

    state.magnifier.autoFocused = false;
    state.lens = LensPicture{};
    facts.close(20);
    upkeep();
    EXPECT_FALSE(state.capture || state.lens || state.captured_window);
    EXPECT_EQ(state.alerts, Calls{"The capture source window closed."});
}

TEST_F(Magnifier, AFocusedWindowThatCannotBeCapturedIsNoticedOnceUntilTheFocusOrSettingsChange) {
    capture.refused[10] = "could not start capture: DuplicateOutput: 0x80004001";
    capture.refused[20] = "could not start capture: DuplicateOutput: 0x887A0004";
    set(std::nullopt, true, true);
    facts.foreground = 10;
    for (int pass = 0; pass < 3; ++pass) upkeep();
    EXPECT_EQ(state.alerts, Calls{"could not start capture: DuplicateOutput: 0x80004001"}) << "one notice, not one a pass";
    facts.foreground = 20;
    upkeep();
    upkeep();
    EXPECT_EQ(state.alerts.back(), "could not start capture: DuplicateOutput: 0x887A0004") << "a newly focused window";
    EXPECT_EQ(state.alerts.size(), 2u);
    capture.refused.erase(20);
    set(std::nullopt, true, true);
    upkeep();
    EXPECT_EQ(state.captured_window, 20u) << "the settings sent again: the window is tried again";

    // The Shell names the focused window itself: its failed start is not retried by the upkeep.
    state.alerts.clear();
    facts.foreground = 10;
    set(10, true, true);
    upkeep();
    upkeep();
    EXPECT_EQ(state.alerts, Calls{"could not start capture: DuplicateOutput: 0x80004001"});
}

}  // namespace
}  // namespace magnifier_capture_test
}  // namespace pexlor::overlay
