/*
 * Checks which source gives the status panel its frame rate and what figure it shows: present
 * events first, a counting capture when those fail or stay silent, or the magnifier's own frames.
 * A test sets up a Rig, lets refresh() choose the sources, then feeds events or counts and calls
 * pass() to move the clock and run the upkeep. shown() reads back the rate, source and process
 * together, while the capture log shows which captures were started and stopped.
 */
#include "overlay/status/frame_rate.hpp"

#include <gtest/gtest.h>

#include "overlay/loop/apply_command.hpp"
#include "overlay/tests/fake_present_monitor.hpp"
#include "overlay/tests/fake_window_capture.hpp"
#include "overlay/tests/fake_window_facts.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace frame_rate_test {
namespace {

using namespace std::chrono_literals;
using testing::dxgi_present;
using testing::PresentEvent;
using testing::repeat;
using Calls = std::vector<std::string>;

constexpr WindowHandle kGame = 10, kOther = 20;

// The overlay thread's frame-rate inputs: a game (pid 4242) in front, another
// window (pid 5150), a present counter and a capture that both work.
struct Rig {
    Rig() {
        facts.add({.handle = kGame, .title = u"Game", .pid = 4242});
        facts.add({.handle = kOther, .title = u"Other", .pid = 5150});
        facts.foreground = kGame;
        // The context points at this Rig's own members, so the Rig must stay where it was built.
        context.window_facts = &facts;
        context.window_capture = &capture;
        context.present_monitor = &present;
        context.now = std::chrono::steady_clock::time_point{} + 1000s;
        // Starts from the same instant that pass() moves on from, so the time a test measures is
        // the sum of what it gives to pass().
        state.frame_rate.start_clocks(context.now);
        state.status.enabled = state.status.showFps = true;
    }
    void refresh() { refresh_fps_source(state, context); }
    void pass(std::chrono::steady_clock::duration after = 0s) {
        // The clock moves before the upkeep runs, so events replayed before a pass fall within the
        // time that pass measures.
        context.now += after;
        frame_rate_upkeep(state, context);
    }
    // The monitor started and aimed at the game in front.
    void measuring() {
        refresh();
        pass();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(state.frame_rate.target, 4242u);
    }
    // Takes the log and leaves it empty, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> capture_calls() { return std::exchange(capture.log.calls, {}); }
    // The lens on the game, as the Shell sends it.
    void magnifier(bool enabled) {
        MagnifierSettings s;
        s.target = kGame;
        s.autoFocused = false;
        s.enabled = enabled;
        apply_overlay_command(state, command::SetMagnifier{s}, context);
    }

    testing::FakeWindowFacts facts;
    testing::FakeWindowCapture capture;
    testing::FakePresentService present;
    CommandContext context;
    // Declared after the fakes and so destroyed before them: a capture still held here writes its
    // closing entry to capture.log on the way out.
    OverlayState state;
};

// Compared as a whole, so a right figure from the wrong source or process fails too. A default
// Shown means no rate, no source and pid 0.
struct Shown {
    std::optional<float> fps;
    std::optional<std::string> source;
    std::uint32_t pid = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
};
// GoogleTest finds this by its argument type and uses it to print a mismatch in readable form.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << (s.fps ? std::to_string(*s.fps) : "none") << " " << s.source.value_or("none") << " " << s.pid;
}
Shown shown(const Rig& rig) { return {rig.state.status.fps, rig.state.frame_rate.source, rig.state.frame_rate.pid}; }

// Each case gets a fresh Rig, while samples within a case share one. In the second case the counts
// and the clock must both restart: 119 in 2.0 s is 59.5, shown as 60, but 208 over the whole 3.5 s
// would show 59.
TEST(PresentRate, CountsOverTheTimeActuallyElapsed) {
    struct Sample {
        std::vector<PresentEvent> events;
        std::chrono::milliseconds after;
        Shown expected;
    };
    // The two DxgKrnl events have a source name of their own, "present-dxgk", and give the rate
    // only when the process has no DXGI or D3D9 presents: 61 presents beside 90 kernel events show
    // 61.
    const PresentEvent dxgk215{kDxgKrnlProvider, 215, 4242}, dxgk171{kDxgKrnlProvider, 171, 4242};
    const PresentEvent d3d9{kD3d9Provider, 1, 4242};
    const auto both = [](std::vector<PresentEvent> a, const std::vector<PresentEvent>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Rates are whole numbers: 89 in 1.5 s is 59.3 and shows 59. They stop at 1000, as the 2500
    // events show. At 999 ms nothing is shown yet, since a sample needs a full second.
    const struct {
        const char* name;
        std::vector<Sample> samples;
    } cases[] = {
        {"120 in 2.0 s", {{repeat(120, dxgi_present(4242)), 2000ms, {60.0f, "present", 4242}}}},
        {"89 in 1.5 s, then 119 in 2.0 s",
         {{repeat(89, dxgi_present(4242)), 1500ms, {59.0f, "present", 4242}},
          {repeat(119, dxgi_present(4242)), 2000ms, {60.0f, "present", 4242}}}},
        {"2500 in 1 s", {{repeat(2500, dxgi_present(4242)), 1000ms, {1000.0f, "present", 4242}}}},
        {"D3D9", {{repeat(75, d3d9), 1000ms, {75.0f, "present", 4242}}}},
        {"DxgKrnl 215 only", {{repeat(59, dxgk215), 1000ms, {59.0f, "present-dxgk", 4242}}}},
        {"DxgKrnl 171 only", {{repeat(30, dxgk171), 1000ms, {30.0f, "present-dxgk", 4242}}}},
        {"presents before DxgKrnl", {{both(repeat(61, dxgi_present(4242)), repeat(90, dxgk215)), 1000ms, {61.0f, "present", 4242}}}},
        {"other processes and events ignored",
         {{both(both(repeat(44, dxgi_present(4242)), repeat(50, dxgi_present(1000))),
                repeat(40, PresentEvent{kDxgiProvider, 43, 4242})),
           1000ms,
           {44.0f, "present", 4242}}}},
        {"less than a second: no sample yet", {{repeat(30, dxgi_present(4242)), 999ms, {}}}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.measuring();
        for (const auto& sample : c.samples) {
            rig.present.replay(sample.events);
            rig.pass(sample.after);
            EXPECT_EQ(shown(rig), sample.expected) << c.name;
        }
    }
}

// Second by second: 60 presents, an empty sample that keeps the rate, one that clears it, and a
// third that starts the capture. The fifth pass shows the capture's figure, and the sixth goes
// back to presents.
TEST(PresentRate, EmptySamplesKeepThenClearThenTheCaptureTakesOverUntilPresentsReturn) {
    Rig rig;
    system::testing::LogCapture log("pexlor_overlay");
    rig.measuring();
    rig.present.replay(repeat(60, dxgi_present(4242)));
    rig.pass(1s);
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{60.0f, "present", 4242})) << "one empty second keeps the rate";
    rig.pass(1s);
    EXPECT_EQ(shown(rig), Shown{}) << "the second clears it";
    rig.capture_calls();
    rig.pass(1s);
    EXPECT_NE(log.text().find("info ETW saw no presents for pid 4242; using capture fallback\n"), std::string::npos);
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"count 10"}));
    // The count stood at zero when the capture started, so 45 after one second is 45 frames per
    // second.
    rig.capture.counted[kGame] = 45;
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{45.0f, "capture", 4242}));
    EXPECT_TRUE(rig.capture_calls().empty()) << "a counting capture is not started twice";

    // One sample with presents is enough: the same pass stops the capture and shows the new rate,
    // with no second in between that shows nothing.
    rig.present.replay(repeat(90, dxgi_present(4242)));
    rig.pass(1s);
    EXPECT_NE(log.text().find("info ETW presents resumed for pid 4242\n"), std::string::npos);
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"stop counting 10"}));
    EXPECT_EQ(shown(rig), (Shown{90.0f, "present", 4242}));
    EXPECT_TRUE(rig.state.alerts.empty());
}

// The pass at 500 ms finds another window in front, drops the 100 presents and starts a new
// sample. Without a new start time, 50 presents over 1.5 s would show 33; without the process
// filter, the old game's 30 would make 80.
TEST(PresentRate, ANewTargetResetsTheCounts) {
    Rig rig;
    system::testing::LogCapture log("pexlor_overlay");
    const auto level = pexlor::log::logger("pexlor_overlay")->level();
    // The change of target is logged at debug level, so the level is lowered for this pass and put
    // back before the checks.
    pexlor::log::logger("pexlor_overlay")->set_level(spdlog::level::debug);
    rig.measuring();
    rig.present.replay(repeat(100, dxgi_present(4242)));
    rig.facts.foreground = kOther;
    rig.pass(500ms);
    pexlor::log::logger("pexlor_overlay")->set_level(level);
    auto& counters = rig.present.latest->counters();
    EXPECT_EQ(counters.target_pid, 5150u);
    EXPECT_EQ(counters.presents, 0u);
    EXPECT_NE(log.text().find("debug status FPS target process changed: 4242 -> 5150\n"), std::string::npos);
    rig.present.replay(repeat(50, dxgi_present(5150)));
    rig.present.replay(repeat(30, dxgi_present(4242)));
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{50.0f, "present", 5150}));
}

// A monitor the loop starts again must be aimed again, even at the same game:
// its fresh counters would otherwise count every process.
TEST(PresentRate, AMonitorStartedByThePassIsAimedAtTheGameAgain) {
    Rig rig;
    // Set by hand to look like an earlier aim. The first pass starts the monitor and the second
    // must still aim it; were the old value taken as proof of that, the 200 foreign presents would
    // make the rate 240.
    rig.state.frame_rate.target = 4242;  // left by the monitor before
    rig.pass();
    ASSERT_EQ(rig.present.running, 1);
    rig.pass();
    rig.present.replay(repeat(40, dxgi_present(4242)));
    rig.present.replay(repeat(200, dxgi_present(1000)));
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{40.0f, "present", 4242}));
}

TEST(PresentRate, FailedStartsAreRetriedAfterTenSecondsFromARefreshAndThirtyFromAPass) {
    Rig rig;
    system::testing::LogCapture log("pexlor_overlay");
    // One error for each start this test reaches, so no monitor ever runs.
    rig.present.failures = {"OpenTraceW failed", "OpenTraceW failed", "OpenTraceW failed"};
    rig.refresh();
    EXPECT_EQ(log.text(), "warning accurate FPS unavailable, using capture fallback: OpenTraceW failed\n");
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"count 10"})) << "the fallback counts at once";
    // Each pair stops one millisecond short of a retry and then reaches it: the starts come at 0,
    // 10 and 40 s, and the wait grows because the second attempt was made by a pass.
    const struct {
        std::chrono::milliseconds after;
        int starts;
    } steps[] = {{9999ms, 1}, {1ms, 2}, {29999ms, 2}, {1ms, 3}};
    for (const auto& step : steps) {
        rig.pass(step.after);
        EXPECT_EQ(rig.present.starts, step.starts);
    }
    EXPECT_EQ(rig.present.running, 0);
}

TEST(CaptureFallback, FailuresAreLoggedOncePerTextNeverShownAndRetriedAfterFourSecondsWithoutAMonitor) {
    const std::string unsupported = "This version of Windows does not support window capture.";
    const std::string no_device = "Could not initialise Direct3D: no D3D11 device was returned";
    const struct {
        const char* name;
        bool monitor_runs;
        int attempts;  // in 12 s of passes one second apart
    } cases[] = {
        {"no present monitor", false, 4},  // at 0 (the refresh), 4, 8 and 12 s
        {"a monitor that sees nothing", true, 10},  // every empty second from the third: 3 to 12 s
    };
    // The second case expects the same text to be logged again, so the memory of what was logged
    // must belong to the Rig's state and not to the process.
    for (const auto& c : cases) {
        Rig rig;
        system::testing::LogCapture log("pexlor_overlay");
        const auto logged = [&](const std::string& cause) {
            // Matches the whole line up to its newline, so a longer message that begins with the
            // same cause is not counted.
            const std::string line = "warning could not start the FPS watcher: " + cause + "\n";
            int count = 0;
            for (auto at = log.text().find(line); at != std::string::npos; at = log.text().find(line, at + 1)) ++count;
            return count;
        };
        rig.capture.init_error = unsupported;
        // More errors than the 16 s need: the monitor is tried at 0 and 10 s, and then not before
        // 40 s.
        if (!c.monitor_runs) rig.present.failures.assign(5, "StartTraceW failed: Access is denied. (0x80070005)");
        if (c.monitor_runs) {
            rig.measuring();
        } else {
            rig.refresh();
        }
        for (int second = 1; second <= 12; ++second) rig.pass(1s);
        EXPECT_EQ(rig.capture.inits, c.attempts) << c.name;
        EXPECT_TRUE(rig.state.alerts.empty()) << c.name << ": a notice would come back as SetStatus and start it again";
        EXPECT_EQ(logged(unsupported), 1) << c.name << ": logged once while it repeats\n" << log.text();

        rig.capture.init_error = no_device;
        // Without a monitor the next attempt comes at 16 s, which is the fourth of these passes
        // and the first to meet the new error.
        for (int second = 1; second <= 4; ++second) rig.pass(1s);
        EXPECT_EQ(logged(no_device), 1) << c.name << ": another failure is logged\n" << log.text();
        EXPECT_EQ(logged(unsupported), 1) << c.name;
    }
}

TEST(CaptureFallback, FollowsTheWindowInFront) {
    Rig rig;
    // Keeps the present monitor from starting, so the capture is the only source from the refresh
    // on.
    rig.present.failures.assign(3, "OpenTraceW failed");
    rig.refresh();
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"count 10"}));
    rig.capture.counted[kGame] = 30;
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{30.0f, "capture", 4242}));

    // One pass must stop the old counter before it starts the new one; the log order below checks
    // this.
    rig.facts.foreground = kOther;
    rig.pass(1s);
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"stop counting 10", "count 20"}));
    EXPECT_EQ(shown(rig), Shown{}) << "a new window starts without a figure";
    // 144 frames over the 2 s of the next pass give 72.
    rig.capture.counted[kOther] = 144;
    rig.pass(2s);
    EXPECT_EQ(shown(rig), (Shown{72.0f, "capture", 5150}));

    rig.facts.foreground = 0;  // nothing in front: the watched window still counts
    // The counter is a running total, so the rate comes from the difference: 194 less the 144
    // already used leaves 50 in one second.
    rig.capture.counted[kOther] = 144 + 50;
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{50.0f, "capture", 5150}));
    // With nothing in front and the watched window gone there is no window to count, so the
    // capture ends, no other starts and the figure is cleared.
    rig.facts.close(kOther);
    rig.pass(1s);
    EXPECT_EQ(rig.capture_calls(), (std::vector<std::string>{"stop counting 20"}));
    EXPECT_EQ(shown(rig), Shown{});
}

// The lens on the window in front: its frames give the rate, and no second
// capture of that window counts beside it and flips the source each second.
TEST(LensAndCounter, TheLensOnTheWindowInFrontIsTheOnlySource) {
    Rig rig;
    rig.present.failures.assign(3, "StartTraceW failed: Access is denied. (0x80070005)");
    rig.refresh();
    ASSERT_EQ(rig.capture_calls(), (Calls{"count 10"}));

    rig.magnifier(true);
    EXPECT_EQ(rig.capture_calls(), (Calls{"start 10", "stop counting 10"}))
        << "the lens opens; the refresh stops the counter while the magnifier is on";
    // Two intervals of 16 ms give 1000 / 16 = 62.5, shown as 63.
    rig.state.frame_intervals_ms = {16.0, 16.0};
    for (int second = 1; second <= 5; ++second) {
        // Renewed before each pass, so the last frame is never more than a second old; a long gap
        // would empty the intervals.
        rig.state.last_read_back = rig.context.now;  // the lens keeps reading frames
        // Cleared each second, so the check below sees only what this pass has set.
        rig.state.status_dirty = rig.state.metrics_dirty = false;
        rig.pass(1s);
        EXPECT_EQ(shown(rig), (Shown{63.0f, "magnifier", 4242})) << second;
        EXPECT_EQ(rig.state.metrics_dirty, second == 1) << second << ": the same figure is sent once";
    }
    EXPECT_TRUE(rig.capture_calls().empty()) << "the window is captured once";
    EXPECT_FALSE(rig.state.frame_rate.capture);

    // The lens closes before the counter opens, so the window is not captured twice even during
    // the change.
    rig.magnifier(false);
    EXPECT_EQ(rig.capture_calls(), (Calls{"close 10", "count 10"})) << "without the lens the counter comes back";
    EXPECT_TRUE(rig.state.alerts.empty());
}

TEST(FrameRateSources, StopWhenThePanelNoLongerShowsTheRate) {
    // Either switch is enough to end the measuring: the whole panel off, or only its rate.
    for (const bool panel_off : {true, false}) {
        Rig rig;
        rig.measuring();
        rig.present.replay(repeat(60, dxgi_present(4242)));
        rig.pass(1s);
        ASSERT_TRUE(rig.state.status.fps);
        // Cleared after the first rate, so the last check proves that the refresh itself marked
        // both the panel and the metrics for an update.
        rig.state.status_dirty = rig.state.metrics_dirty = false;
        (panel_off ? rig.state.status.enabled : rig.state.status.showFps) = false;
        // No pass follows: the refresh alone has to stop the monitor and remove the old figure.
        rig.refresh();
        EXPECT_EQ(rig.present.running, 0);
        EXPECT_EQ(shown(rig), Shown{});
        EXPECT_TRUE(rig.state.status_dirty && rig.state.metrics_dirty);
    }
}

TEST(MagnifierRate, FromTheMeanFrameInterval) {
    Rig rig;
    rig.state.status.showFps = false;  // the magnifier's rate needs no present monitor
    rig.state.magnifier.enabled = true;
    // Set directly and not through a command, so no session is opened and the intervals below are
    // the only input.
    rig.state.capture = MagnifierCapture{};
    rig.state.captured_window = kGame;
    // The mean is 16 ms, so the rate is 62.5 before rounding.
    rig.state.frame_intervals_ms = {15.0, 16.0, 17.0};
    rig.state.last_read_back = rig.context.now;
    rig.pass(1s);
    EXPECT_EQ(shown(rig), (Shown{63.0f, "magnifier", 4242})) << "62.5 rounds away from zero";
    rig.state.frame_intervals_ms = {16.0};
    rig.pass(1s);
    EXPECT_EQ(shown(rig), Shown{}) << "fewer than two intervals";
    // Two good intervals and a fresh read time, so only the 2.5 s that follow can be what empties
    // the list.
    rig.state.frame_intervals_ms = {16.0, 16.0};
    rig.state.last_read_back = rig.context.now;
    rig.pass(2500ms);
    EXPECT_EQ(shown(rig), Shown{});
    EXPECT_TRUE(rig.state.frame_intervals_ms.empty()) << "no frame for 2.5 s clears the history";
}

}  // namespace
}  // namespace frame_rate_test
}  // namespace pexlor::overlay
