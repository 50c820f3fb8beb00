/*
 * These tests drive the magnifier's window capture from settings command to picture, using fake
 * window facts and a fake capture backend that logs each start, read and close. A SetMagnifier
 * command starts, switches or stops the capture; magnifier_upkeep then runs once per pass, takes
 * the pointer, picks or drops the window, and reads the part under the lens into state.lens when a
 * frame is waiting. Everything lasting sits in OverlayState, so each test checks its alerts,
 * captured window and lens. Frame times feed a separate history of intervals.
 */
#include "overlay/magnifier/magnifier_capture.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "overlay/loop/apply_command.hpp"
#include "overlay/tests/fake_window_capture.hpp"
#include "overlay/tests/fake_window_facts.hpp"

namespace pexlor::overlay {
namespace magnifier_capture_test {
namespace {

using Calls = std::vector<std::string>;

TEST(FrameHistory, KeepsPlausibleIntervalsAndTheLatestSixty) {
    OverlayState state;
    const auto now = std::chrono::steady_clock::time_point{};
    // Times count in 100 ns units, so 10,000 of them are one millisecond. The first frame has
    // nothing before it and adds no interval.
    record_frame_time(state, 1'000'000, now);
    record_frame_time(state, 1'167'000, now);  // 16.7 ms
    record_frame_time(state, 1'167'000, now);  // repeated: 0 ms
    record_frame_time(state, 26'167'000, now);  // 2500 ms gap
    // The 2500 ms gap was not kept as an interval, but its frame still became the previous one.
    // This frame is therefore measured from it and gives 16.7 ms again.
    record_frame_time(state, 26'334'000, now);
    EXPECT_EQ(state.frame_intervals_ms, (std::deque<double>{16.7, 16.7}));
    EXPECT_EQ(state.previous_frame_time, 26'334'000);
    // Seventy more intervals overflow the limit of sixty. The last one is 1,000 units longer, 10.1
    // ms instead of 10, which marks it as the newest and shows that the oldest are dropped from
    // the front.
    for (int i = 1; i <= 70; ++i) record_frame_time(state, 26'334'000 + i * 100'000 + (i == 70 ? 1'000 : 0), now);
    ASSERT_EQ(state.frame_intervals_ms.size(), 60u);
    EXPECT_DOUBLE_EQ(state.frame_intervals_ms.back(), 10.1);
}

class Magnifier : public ::testing::Test {
protected:
    Magnifier() {
        // The two windows do not overlap, and their handles 10 and 20 appear in the backend's log.
        // A handle such as 99 stands for a window that no longer exists.
        facts.add({.handle = 10, .title = u"Game", .compositor = WindowBounds{0, 0, 400, 300}});
        facts.add({.handle = 20, .title = u"Editor", .compositor = WindowBounds{500, 0, 300, 300}});
        context.window_facts = &facts;
        context.window_capture = &capture;
    }
    // Settings go through the real command path, so starting and stopping are tested too. With
    // size 16 and zoom 1 the lens covers 8 screen pixels on each side of the pointer.
    void set(std::optional<WindowHandle> target, bool enabled = true, bool autoFocused = false) {
        MagnifierSettings s;
        s.target = target;
        s.enabled = enabled;
        s.autoFocused = autoFocused;
        s.size = 16;
        s.zoom = 1;
        apply_overlay_command(state, command::SetMagnifier{s}, context);
    }
    // Leaving out the cursor keeps the position from the earlier pass.
    void upkeep(std::optional<ScreenPoint> cursor = std::nullopt) {
        magnifier_upkeep(state, cursor, {1920, 1080}, context);
    }
    // Taking the calls also empties the log, so each check sees only what happened since the one
    // before.
    Calls take_calls() { return std::exchange(capture.log.calls, {}); }

    testing::FakeWindowFacts facts;
    testing::FakeWindowCapture capture;
    CommandContext context;
    OverlayState state;
};

// A window drawn at 150 %: its 1280 x 720 on screen is a 1920 x 1080 surface.
TEST_F(Magnifier, TheRegionUnderTheLensIsInSurfacePixels) {
    facts.windows[0].compositor = WindowBounds{100, 50, 1280, 720};
    capture.surfaces[10] = {1920, 1080};
    // For the first case the pointer is 640, 360 into the window, which is 960, 540 on the
    // surface. Size 200 at zoom 2 shows 50 screen pixels each way, or 75 on the surface, giving
    // 885 to 1035 and 465 to 615. On the left edge the range -75 to 75 is cut at 0. In the last
    // case the raised size 16 gives 8 screen and 12 surface pixels each way.
    const struct {
        const char* what;
        double size, zoom;
        ScreenPoint mouse;
        const char* read;  // none: no frame taken
    } cases[] = {
        {"centre 640, 360 from the corner", 200, 2, {740, 410}, "read 10 885,465..1035,615"},
        {"on the left edge: cut", 200, 2, {100, 410}, "read 10 0,465..75,615"},
        {"far outside: empty", 200, 2, {-500, 410}, nullptr},
        {"zoom 0.5 reads as 1, size 8 as 16", 8, 0.5, {740, 410}, "read 10 948,528..972,552"},
    };
    for (const auto& c : cases) {
        // A fresh state drops the lens and capture of the case before, so an empty lens cannot be
        // hidden by an old picture.
        state = OverlayState{};
        apply_overlay_command(state, command::SetMagnifier{testing::lens_on(10, c.size, c.zoom)}, context);
        capture.frames = {5'000'000};
        take_calls();
        upkeep(c.mouse);
        EXPECT_EQ(take_calls(), c.read ? Calls{c.read} : Calls{}) << c.what;
        if (!c.read) {
            EXPECT_FALSE(state.lens) << c.what;
            EXPECT_EQ(capture.frames.size(), 1u) << c.what << ": the frame waits in the pool";
        }
    }
    // The first case's picture, as the lens drawing reads it.
    state = OverlayState{};
    apply_overlay_command(state, command::SetMagnifier{testing::lens_on(10, 200, 2)}, context);
    capture.frames = {5'000'000};
    upkeep(ScreenPoint{740, 410});
    ASSERT_TRUE(state.lens);
    const auto& lens = *state.lens;
    EXPECT_EQ(std::tie(lens.region_x, lens.region_y, lens.region_width, lens.region_height),
              std::make_tuple(885, 465, 150u, 150u));
    EXPECT_EQ(std::tie(lens.surface_width, lens.surface_height), std::make_tuple(1920u, 1080u));
    EXPECT_EQ(std::tie(lens.window_x, lens.window_y, lens.window_width, lens.window_height),
              std::make_tuple(100.0, 50.0, 1280.0, 720.0));
    // The fake pads each row by 8 bytes, so code that took the pitch to be width times 4 would be
    // caught.
    EXPECT_EQ(lens.row_pitch, 150u * 4 + 8);
    EXPECT_EQ(lens.region[0], testing::pattern_byte(885, 465, 0));
}

TEST_F(Magnifier, SetMagnifierStartsOnceAndStopsWithEverythingItHeld) {
    set(10);
    EXPECT_EQ(take_calls(), (Calls{"start 10"}));
    set(10);  // same target: the capture keeps running
    EXPECT_TRUE(take_calls().empty());
    set(20);
    // The old capture is closed before the new one starts.
    EXPECT_EQ(take_calls(), (Calls{"close 10", "start 20"}));
    // These values are planted so that switching the lens off has something to clear. Status_dirty
    // is reset for the same reason: the command must set it again because the shown rate vanished.
    state.status.fps = 60.0f;
    state.frame_rate.source = "capture";
    state.lens = LensPicture{};
    state.status_dirty = false;
    set(20, false);
    EXPECT_EQ(take_calls(), (Calls{"close 20"}));
    EXPECT_FALSE(state.capture || state.lens || state.captured_window || state.status.fps || state.frame_rate.source);
    EXPECT_TRUE(state.status_dirty);
    EXPECT_TRUE(state.alerts.empty());
}

TEST_F(Magnifier, SetMagnifierNotices) {
    // What happens to a missing target depends on autoFocused. If it is set, the focused window is
    // taken instead, and a notice appears only when a closed target has no focused window to
    // replace it. If it is not set, the user chose a source by name, so focus is ignored and the
    // notice asks for another choice.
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

TEST_F(Magnifier, UpkeepFollowsThePointerAndReadsBackNewFrames) {
    set(10);
    state.layers_dirty = false;
    upkeep(ScreenPoint{100, 100});
    EXPECT_EQ(state.mouse, (ScreenPoint{100, 100}));
    EXPECT_TRUE(state.layers_dirty);
    EXPECT_FALSE(state.lens);  // no frame has come yet
    // This discards the start entry, so the next check sees only the read.
    take_calls();

    capture.frames.push_back(5'000'000);
    upkeep();
    // The pointer stays at 100, 100, and 8 pixels each way give 92 to 108.
    EXPECT_EQ(take_calls(), Calls{"read 10 92,92..108,108"});
    ASSERT_TRUE(state.lens);
    EXPECT_EQ(state.lens->region_width, 16u);
    EXPECT_EQ(state.lens->region_x, 92);
    EXPECT_EQ(state.lens->row_pitch, 16u * 4 + 8);
    EXPECT_EQ(state.lens->region[0], testing::pattern_byte(92, 92, 0));
    EXPECT_EQ(state.previous_frame_time, 5'000'000);

    upkeep(ScreenPoint{150, 120});  // no frame: the lens keeps its picture
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(state.lens->region_x, 92);

    // A frame without a time is shown but adds no interval.
    capture.frames.push_back(std::nullopt);
    upkeep();
    // The move to 150, 120 takes effect only now, with the next frame.
    EXPECT_EQ(take_calls(), Calls{"read 10 142,112..158,128"});
    EXPECT_EQ(state.previous_frame_time, 5'000'000);

    // The window grown to 800 x 600: the surface keeps its size, each screen
    // pixel is half a surface pixel now.
    facts.windows[0].compositor = WindowBounds{0, 0, 800, 600};
    capture.frames.push_back(5'167'000);
    upkeep(ScreenPoint{400, 300});
    // Screen 400, 300 is surface 200, 150, and the lens's 8 screen pixels each way shrink to 4.
    EXPECT_EQ(take_calls(), Calls{"read 10 196,146..204,154"});
    EXPECT_EQ(state.lens->surface_width, 400u);
    // The interval runs from 5,000,000 to 5,167,000, so the untimed frame between them neither
    // broke nor reset the measurement.
    EXPECT_EQ(state.frame_intervals_ms, std::deque<double>{16.7});
}

TEST_F(Magnifier, UpkeepPicksTheFocusedWindowAndNoticesAClosedOne) {
    set(std::nullopt, true, true);
    facts.foreground = 0;
    upkeep();
    EXPECT_FALSE(state.capture);
    facts.foreground = 10;
    upkeep();
    EXPECT_EQ(state.captured_window, 10u);
    // The window found by focus is written back into the settings as their target.
    EXPECT_EQ(state.magnifier.target, 10u);

    facts.close(10);
    facts.foreground = 20;
    upkeep();  // closed, but the focus offers another window
    EXPECT_EQ(state.captured_window, 20u);
    EXPECT_TRUE(state.alerts.empty());

    // From here the source counts as chosen by name, so its closing ends the capture with a notice
    // instead of moving on to the focused window.
    state.magnifier.autoFocused = false;
    state.lens = LensPicture{};
    facts.close(20);
    upkeep();
    EXPECT_FALSE(state.capture || state.lens || state.captured_window);
    EXPECT_EQ(state.alerts, Calls{"The capture source window closed."});
}

TEST_F(Magnifier, AFocusedWindowThatCannotBeCapturedIsNoticedOnceUntilTheFocusOrSettingsChange) {
    capture.refused[10] = "could not start capture: Access is denied. (0x80070005)";
    capture.refused[20] = "could not capture that window: The parameter is incorrect. (0x80070057)";
    set(std::nullopt, true, true);
    facts.foreground = 10;
    // The first pass tries window 10 and fails. The later passes must remember that refusal, or
    // they would queue the same alert each time.
    for (int pass = 0; pass < 3; ++pass) upkeep();
    EXPECT_EQ(state.alerts, Calls{"could not start capture: Access is denied. (0x80070005)"}) << "one notice, not one a pass";
    facts.foreground = 20;
    upkeep();
    upkeep();
    EXPECT_EQ(state.alerts.back(), "could not capture that window: The parameter is incorrect. (0x80070057)")
        << "a newly focused window";
    EXPECT_EQ(state.alerts.size(), 2u);
    // Lifting the refusal alone is not what brings the retry: the settings sent next clear the
    // remembered failure, and the upkeep after them starts the capture.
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
    EXPECT_EQ(state.alerts, Calls{"could not start capture: Access is denied. (0x80070005)"});
}

}  // namespace
}  // namespace magnifier_capture_test
}  // namespace pexlor::overlay
