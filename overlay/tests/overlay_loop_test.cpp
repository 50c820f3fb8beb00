/*
 * Drives the overlay loop pass by pass on a fake platform and checks what it shows, how long it
 * waits, what it reports and what it releases. LoopRig holds the far ends of the command and event
 * channels: a test queues commands, applies them with drain_initial_commands or in a pass, then
 * reads the platform's journal, waits and windows. The hotkeys and messages of a pass come from
 * platform.scripted, and on_wait runs during its wait, so a command can arrive in the middle of a
 * pass. The last tests go through the thread function and the handle that wrap the loop.
 */
#include "overlay/loop/overlay_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <thread>

#include "fake_net_service.hpp"
#include "fake_overlay_platform.hpp"
#include "overlay/loop/overlay_handle.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace overlay_loop_test {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

// A transparent 3 x 3 frame with one opaque red pixel in the middle: pixel 1 * 3 + 1 = 4 starts at
// byte 16, with red at 16 and alpha at 19.
RgbaFrame dot_frame(std::uint32_t delay = 0) {
    RgbaFrame frame{std::vector<std::uint8_t>(3 * 3 * 4, 0), delay};
    frame.pixels[(1 * 3 + 1) * 4 + 0] = 255;
    frame.pixels[(1 * 3 + 1) * 4 + 3] = 255;
    return frame;
}

// A loop on the fake platform, its channels' other ends in hand.
struct LoopRig {
    LoopRig() {
        auto [command_sender, command_receiver] = system::make_channel<OverlayCommand>();
        auto [event_sender, event_receiver] = system::make_channel<OverlayEvent>();
        commands = std::move(command_sender);
        events = std::move(event_receiver);
        // Captures this, so a rig must stay where it was built. The plain counter will do because
        // the loop runs on the test's thread.
        notify = std::make_shared<const std::function<void()>>([this] { ++notifications; });
        // The result can be null when the start fails, which is why the tests assert loop before
        // they use it.
        loop = OverlayLoop::start(platform, {std::move(command_receiver), std::move(event_sender), notify});
    }
    // Takes what is queued without waiting, so each call returns just the events since the last
    // one.
    std::vector<OverlayEvent> drain_events() {
        std::vector<OverlayEvent> all;
        while (auto e = events.try_recv()) all.push_back(std::move(*e));
        return all;
    }
    // Only queues the commands; nothing is shown until they are applied and a pass has run.
    void show_still_crosshair() {
        CrosshairAppearance look;
        look.visible = true;
        commands.send(command::SetFrames{{{dot_frame()}, 3, 3}});
        commands.send(command::SetAppearance{look});
    }
    // Matches whole journal entries, so the call must be spelled with its window, as in "present
    // crosshair".
    std::size_t count_calls(const std::string& call) const {
        return static_cast<std::size_t>(std::count(platform.journal.calls.begin(), platform.journal.calls.end(), call));
    }

    FakePlatform platform;
    system::Sender<OverlayCommand> commands;
    system::Receiver<OverlayEvent> events;
    int notifications = 0;
    OverlayNotify notify;
    // Declared last so that it is destroyed first: ending the loop still calls the platform to
    // unregister hotkeys and destroy windows.
    std::unique_ptr<OverlayLoop> loop;
};

class OverlayLoopTest : public ::testing::Test, protected LoopRig {
protected:
    // A fatal assertion cannot be used in a constructor, so the rig's start is checked here,
    // before the test body.
    void SetUp() override { ASSERT_TRUE(loop); }
};

TEST_F(OverlayLoopTest, PassRunsItsStepsInOrder) {
    show_still_crosshair();
    ASSERT_TRUE(loop->drain_initial_commands());
    // Drops the calls made while starting, so that the expected list holds this pass alone.
    platform.journal.calls.clear();
    MagnifierSettings no_source;
    no_source.enabled = true;
    no_source.autoFocused = false;
    // Sent during the wait: applied after the messages, before the hotkeys of the same pass.
    platform.on_wait = [&] {
        commands.send(command::SetBinds{{OverlayBind{"b1", "F1", BindKind::text}}});
        commands.send(command::SetMagnifier{no_source});
        platform.on_wait = nullptr;
    };
    // Id 100 belongs to b1 only once SetBinds is applied, later in this same pass. The
    // BindTriggered event below therefore shows that commands go before hotkeys.
    platform.scripted.push_back({{100}, false});
    ASSERT_TRUE(loop->run_pass());
    // The virtual key 0x70 is F1. The wait has no limit because a still crosshair needs no further
    // pass.
    const std::vector<std::string> expected = {"present crosshair", "wait infinite", "pump", "register 100 mods 0x0 vk 0x70"};
    EXPECT_EQ(platform.journal.calls, expected);
    auto sent = drain_events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<event::Metrics>(sent[0])) << "the first pass reports the metrics once";
    EXPECT_EQ(std::get<event::BindTriggered>(sent[1]).id, "b1");
    // Next pass: the notice queued by the magnifier goes out before the wait.
    platform.journal.calls.clear();
    ASSERT_TRUE(loop->run_pass());
    sent = drain_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<event::Notice>(sent[0]).text, "Pick a capture source to use the magnifier.");
    EXPECT_EQ(platform.journal.calls.front(), "hide crosshair") << "the lens takes the crosshair window";
}

TEST_F(OverlayLoopTest, CommandsSentBeforeTheLoopApplyBeforeTheFirstPass) {
    show_still_crosshair();
    ASSERT_TRUE(loop->drain_initial_commands());
    EXPECT_TRUE(loop->state().appearance.visible);
    // Quit makes the drain return false, which tells the caller not to run a pass at all.
    commands.send(command::Quit{});
    EXPECT_FALSE(loop->drain_initial_commands());
}

TEST_F(OverlayLoopTest, StaticCrosshairIsPresentedOnce) {
    show_still_crosshair();
    loop->drain_initial_commands();
    // Later passes find the picture unchanged: they present nothing and wait without limit, so a
    // still crosshair costs no work.
    for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(loop->run_pass());
    EXPECT_EQ(platform.windows["crosshair"]->presents.size(), 1u);
    EXPECT_EQ(count_calls("wait infinite"), 20u);
}

TEST_F(OverlayLoopTest, DisplayModeChangeRecentresTheCrosshair) {
    show_still_crosshair();
    loop->drain_initial_commands();
    loop->run_pass();
    auto& presents = platform.windows["crosshair"]->presents;
    ASSERT_EQ(presents.size(), 1u);
    platform.screen = {1920, 1080};  // a game went fullscreen at another resolution
    // The third field reports a display mode change in that pass's messages.
    platform.scripted.push_back({{}, false, true});
    loop->run_pass();  // the change is seen after this pass's wait
    loop->run_pass();
    ASSERT_EQ(presents.size(), 2u);
    // The fake screen was 1280 x 800, so the centre moves by 320 and 140 pixels.
    EXPECT_EQ(presents[1].x - presents[0].x, (1920 - 1280) / 2);
    EXPECT_EQ(presents[1].y - presents[0].y, (1080 - 800) / 2);
    loop->run_pass();
    EXPECT_EQ(presents.size(), 2u) << "once, not on every pass";
}

TEST_F(OverlayLoopTest, OversizedCrosshairIsHiddenNotDrawn) {
    show_still_crosshair();
    loop->drain_initial_commands();
    loop->run_pass();
    ASSERT_TRUE(platform.windows["crosshair"]->visible);
    CrosshairAppearance huge;
    huge.visible = true;
    huge.scale = 1e7;  // a window picture of 3e7 px a side
    commands.send(command::SetAppearance{huge});
    // Two passes are needed: the first applies the command after its present step, and the second
    // finds the picture too large and hides the window.
    loop->run_pass();
    loop->run_pass();
    EXPECT_FALSE(platform.windows["crosshair"]->visible);
    EXPECT_EQ(platform.windows["crosshair"]->presents.size(), 1u);
}

// Each window remembers what it showed, so a still picture whose present
// failed is shown by nothing but the retry.
TEST(OverlayLoopRetry, FailedPresentIsTriedAgainUntilItShows) {
    using Wait = std::optional<std::chrono::milliseconds>;
    // An empty wait stands for one without a time limit.
    const Wait no_limit;
    // Each x in outcomes fails one present of that window; once the string is used up, presents
    // succeed.
    const auto still = [](std::string outcomes) {
        return [outcomes](LoopRig& rig) {
            rig.platform.windows["crosshair"]->outcomes = outcomes;
            rig.show_still_crosshair();
            rig.loop->drain_initial_commands();
        };
    };
    // The crosshair is shown, then hidden, and the command to show it again is left in the queue.
    // The first measured pass only applies it and waits without limit, the second presents and
    // fails, and the third succeeds. With the present made here that is three calls.
    const auto off_and_on_again = [](LoopRig& rig) {
        rig.show_still_crosshair();
        rig.loop->drain_initial_commands();
        rig.loop->run_pass();
        rig.commands.send(command::SetAppearance{});
        rig.loop->run_pass();
        rig.loop->run_pass();  // hidden
        CrosshairAppearance on;
        on.visible = true;
        rig.commands.send(command::SetAppearance{on});
        rig.platform.windows["crosshair"]->outcomes = "x";
    };
    // No pass is run here, so the window's first present is the one that fails.
    const auto radar = [](LoopRig& rig) {
        AudioOverlay audio;
        audio.visible = true;
        rig.commands.send(command::SetAudio{audio});
        rig.loop->drain_initial_commands();
        rig.platform.windows["audio"]->outcomes = "x";
    };
    const auto popup = [](LoopRig& rig) {
        OverlayBind text{"t", "", BindKind::text};
        text.durationMs = 10'000;  // still showing after the passes
        rig.commands.send(command::SetBinds{{text}});
        rig.commands.send(command::TriggerBind{"t"});
        rig.loop->drain_initial_commands();
        rig.platform.windows["alert"]->outcomes = "x";
    };
    // A panel that shows no figure: nothing but the retry redraws it.
    const auto panel = [](std::string outcomes) {
        return [outcomes](LoopRig& rig) {
            StatusPanelSettings status;
            status.enabled = true;
            rig.commands.send(command::SetStatus{status});
            rig.loop->drain_initial_commands();
            rig.platform.windows["status"]->outcomes = outcomes;
        };
    };
    // The panel is already on screen when the changed settings are queued. As with the crosshair
    // switched on again, the first measured pass applies them and the second makes the present
    // that fails.
    const auto chip_change = [](LoopRig& rig) {
        StatusPanelSettings status;
        status.enabled = true;
        rig.commands.send(command::SetStatus{status});
        rig.loop->drain_initial_commands();
        rig.loop->run_pass();
        status.crosshairOn = true;
        rig.commands.send(command::SetStatus{status});
        rig.platform.windows["status"]->outcomes = "x";
    };
    const std::string crosshair_failed = "warning overlay present failed: UpdateLayeredWindow: failed (0x80004005)";
    const std::string status_failed = "warning status overlay present failed: UpdateLayeredWindow: failed (0x80004005)";
    struct Case {
        const char* what;
        std::function<void(LoopRig&)> setup;
        std::string window;
        // Counted over the whole journal, so presents made during the setup are included, unlike
        // the waits, which are cleared after it.
        std::size_t present_calls;
        bool visible;
        std::vector<Wait> first_waits;  // from the first pass after the setup
        Wait last_wait;
        // A window that keeps failing is reported at its first failure and not on each retry: 200
        // failed presents give one line.
        std::vector<std::string> reported;  // the log's lines about a present
    };
    // The retry wait starts at 16 ms, doubles up to 512 ms and is then held at 1000 ms. A success
    // ends it, so ten failures take eleven presents, and the wait after the last has no limit. The
    // radar and the pop-up keep a 16 ms wait while they show, so their retry does not lengthen or
    // shorten it.
    const Case cases[] = {
        {"the first present fails once", still("x"), "crosshair", 2, true, {16ms, no_limit, no_limit}, no_limit,
         {crosshair_failed}},
        {"the first three fail", still("xxx"), "crosshair", 4, true, {16ms, 32ms, 64ms, no_limit}, no_limit,
         {crosshair_failed}},
        {"failing for longer than the back-off", still("xxxxxxxxxx"), "crosshair", 11, true,
         {16ms, 32ms, 64ms, 128ms, 256ms, 512ms, 1000ms, 1000ms, 1000ms, 1000ms, no_limit}, no_limit,
         {crosshair_failed}},
        {"failing on every try", still(std::string(200, 'x')), "crosshair", 200, false,
         {16ms, 32ms, 64ms, 128ms, 256ms, 512ms, 1000ms, 1000ms}, 1000ms, {crosshair_failed}},
        {"off, on again and that present fails", off_and_on_again, "crosshair", 3, true, {no_limit, 16ms, no_limit},
         no_limit, {crosshair_failed}},
        {"the radar's present fails", radar, "audio", 2, true, {16ms, 16ms}, 16ms,
         {"warning audio overlay present failed: UpdateLayeredWindow: failed (0x80004005)"}},
        {"the pop-up's present fails", popup, "alert", 2, true, {16ms, 16ms}, 16ms, {}},
        {"the status panel's first present fails once", panel("x"), "status", 2, true, {16ms, no_limit, no_limit},
         no_limit, {status_failed}},
        {"the status panel's first three fail", panel("xxx"), "status", 4, true, {16ms, 32ms, 64ms, no_limit}, no_limit,
         {status_failed}},
        {"the status panel failing on every try", panel(std::string(200, 'x')), "status", 200, false,
         {16ms, 32ms, 64ms, 128ms, 256ms, 512ms, 1000ms, 1000ms}, 1000ms, {status_failed}},
        {"a shown panel whose chip change fails", chip_change, "status", 3, true, {no_limit, 16ms, no_limit}, no_limit,
         {status_failed}},
    };
    for (const auto& c : cases) {
        LoopRig rig;
        ASSERT_TRUE(rig.loop);
        // Made anew for each case, so that the lines of one case do not count in the next.
        system::testing::LogCapture log("pexlor_overlay");
        c.setup(rig);
        rig.platform.waits.clear();
        // As many passes as the longest script has failures, so in the cases that fail on every
        // try no present gets through and the window stays hidden.
        for (int pass = 0; pass < 200; ++pass) ASSERT_TRUE(rig.loop->run_pass()) << c.what;
        EXPECT_EQ(rig.count_calls("present " + c.window), c.present_calls) << c.what;
        EXPECT_EQ(rig.platform.windows[c.window]->visible, c.visible) << c.what;
        const auto& waits = rig.platform.waits;
        // Fatal, because the comparison below reads that many waits from the front.
        ASSERT_GE(waits.size(), c.first_waits.size()) << c.what;
        EXPECT_EQ(std::vector<Wait>(waits.begin(), waits.begin() + c.first_waits.size()), c.first_waits) << c.what;
        EXPECT_EQ(waits.back(), c.last_wait) << c.what;
        std::vector<std::string> reported;
        std::istringstream lines(log.text());
        // Keeps only the lines about presents; others, such as a start-up message, have no bearing
        // on the retry.
        for (std::string line; std::getline(lines, line);)
            if (line.find("present") != std::string::npos) reported.push_back(line);
        EXPECT_EQ(reported, c.reported) << c.what;
    }
}

TEST_F(OverlayLoopTest, NotifyFollowsEveryEventEvenWithTheDesktopGone) {
    // The bind has no key, yet as the first in the list it still answers to hotkey id 100.
    commands.send(command::SetBinds{{OverlayBind{"s", "", BindKind::sound}}});
    loop->drain_initial_commands();
    platform.scripted.push_back({{1, 9, 10, 99, 100, 101}, false});
    loop->run_pass();
    const auto sent = drain_events();
    // Metrics, ToggleOverlay, ToggleCursor, BindTriggered; ids 10, 99 and 101 give nothing.
    ASSERT_EQ(sent.size(), 4u);
    // The index is the event's place in the OverlayEvent variant. In these tests hotkey id n gives
    // index n - 1: 1 gives 0, 9 gives 8 and, further down, 3 gives 2. Reordering the variant's
    // types breaks these checks.
    EXPECT_EQ(sent[1].index(), 0u);
    EXPECT_EQ(sent[2].index(), 8u);
    EXPECT_EQ(std::get<event::BindTriggered>(sent[3]).id, "s");
    EXPECT_FALSE(loop->state().showing_bind) << "a sound bind shows nothing";
    EXPECT_EQ(notifications, 4);
    // Replacing the receiver drops the only far end, so the next event cannot be delivered. The
    // notifier must run all the same, which brings the count from 4 to 5.
    events = system::Receiver<OverlayEvent>();  // the desktop side is gone
    platform.scripted.push_back({{2}, false});
    loop->run_pass();
    EXPECT_EQ(notifications, 5);
}

TEST_F(OverlayLoopTest, QuitAfterTheHotkeysOfItsPassAndWmQuitAtOnce) {
    loop->drain_initial_commands();
    // Quit arrives during the wait, before the hotkeys of that pass are handled. The pass still
    // handles them and only then returns false.
    platform.on_wait = [&] { commands.send(command::Quit{}); };
    platform.scripted.push_back({{3}, false});
    EXPECT_FALSE(loop->run_pass());
    const auto sent = drain_events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].index(), 2u) << "ToggleMagnifier still sent";
}

TEST_F(OverlayLoopTest, WmQuitEndsThePassBeforeCommands) {
    loop->drain_initial_commands();
    platform.on_wait = [&] { commands.send(command::SetAppearance{}); };
    // With the quit flag set, hotkey 4 from the same batch must give no event either.
    platform.scripted.push_back({{4}, true});
    EXPECT_FALSE(loop->run_pass());
    EXPECT_EQ(drain_events().size(), 1u) << "only the first metrics";
}

TEST_F(OverlayLoopTest, AnimationStepsAtLeastTenMillisecondsAndAtMostFiftyPerPass) {
    CrosshairAppearance look;
    look.visible = true;
    // Seven frames keep a capped step apart from an uncapped one. From frame 5, a 50 ms step leads
    // to 10 % 7 = 3, while 2 s would be 200 frames and lead to 205 % 7 = 2.
    commands.send(command::SetFrames{{std::vector<RgbaFrame>(7, dot_frame(0)), 3, 3}});
    commands.send(command::SetAppearance{look});
    loop->drain_initial_commands();
    platform.step = 50ms;
    loop->run_pass();
    EXPECT_EQ(loop->state().frame_index, 5u) << "0 ms delays count as 10 ms: five frames in 50 ms";
    // An animated crosshair needs regular passes, so the wait is limited to 16 ms.
    EXPECT_EQ(platform.waits.back(), 16ms);
    platform.step = 2s;  // a stall advances 50 ms only
    loop->run_pass();
    EXPECT_EQ(loop->state().frame_index, (5u + 5u) % 7u);
    // One present per pass, even though each pass stepped over five frames.
    EXPECT_EQ(platform.windows["crosshair"]->presents.size(), 2u);
}

TEST_F(OverlayLoopTest, RingGrowsWhileKeysAreHeldAndRecovers) {
    RingSettings ring;
    ring.enabled = true;
    commands.send(command::SetRing{ring});
    loop->drain_initial_commands();
    platform.step = 200ms;  // clamped to 50 ms
    platform.watch.held = 1;
    loop->run_pass();
    // The radius starts at 30 and grows by 250 a second: 12.5 in the 50 ms that a pass counts at
    // most.
    EXPECT_DOUBLE_EQ(loop->state().ring_radius, 30 + 12.5);
    for (int i = 0; i < 10; ++i) loop->run_pass();
    // Ten more passes would add 125; the radius stops at its maximum of 90.
    EXPECT_DOUBLE_EQ(loop->state().ring_radius, 90);
    platform.watch.held = 0;
    loop->run_pass();
    // Shrinking runs at 120 a second, so 6 in one pass. The 60 back to the base take ten passes,
    // and the twenty below show that it stops at 30.
    EXPECT_DOUBLE_EQ(loop->state().ring_radius, 90 - 120 * 0.05);
    for (int i = 0; i < 20; ++i) loop->run_pass();
    EXPECT_DOUBLE_EQ(loop->state().ring_radius, 30);
}

TEST_F(OverlayLoopTest, BindShowsForItsDurationPlusFadeRedrawnDuringTheFade) {
    OverlayBind text{"t", "", BindKind::text};
    text.durationMs = 100;
    BindLayout layout;
    layout.fadeMs = 100;
    commands.send(command::SetBinds{{text}});
    commands.send(command::SetBindLayout{layout});
    commands.send(command::TriggerBind{"t"});
    loop->drain_initial_commands();
    // Kept under the 50 ms cap on a pass's time step, so each pass counts in full.
    platform.step = 40ms;
    std::vector<bool> dirty_after;
    // The pop-up lasts 100 ms plus a 100 ms fade, which is five passes of 40 ms. The limit of six
    // ends the test if the pop-up never goes away.
    for (int pass = 0; pass < 6 && loop->state().showing_bind; ++pass) {
        loop->run_pass();
        dirty_after.push_back(loop->state().layers_dirty);
    }
    // Elapsed 40, 80: showing, nothing to redraw; 120, 160: fading, redrawn; 200: gone.
    EXPECT_EQ(dirty_after, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_FALSE(loop->state().showing_bind);
}

TEST_F(OverlayLoopTest, EndUnregistersAndDestroysWindowsInReverse) {
    HotkeySet set;
    set.texts[0] = "F5";
    commands.send(command::SetHotkeys{set});
    commands.send(command::SetBinds{{OverlayBind{"b", "F6", BindKind::text}}});
    loop->drain_initial_commands();
    platform.journal.calls.clear();
    // Destroying the loop does the clean-up. Id 1 is the first fixed hotkey and 100 the first
    // bind; the hotkeys are released before the windows, and the windows go in the reverse of the
    // order they were made.
    loop.reset();
    const std::vector<std::string> expected = {"unregister 1", "unregister 100", "destroy status",
                                               "destroy audio", "destroy alert", "destroy crosshair"};
    EXPECT_EQ(platform.journal.calls, expected);
}

TEST_F(OverlayLoopTest, PingFiguresReachTheMetricsWhenTheyChangeAndTheMonitorStopsAtTheEnd) {
    testing::FakeNetService net;
    // In place before SetStatus is applied, since applying it is what starts the monitor.
    platform.net_service = &net;
    StatusPanelSettings status;
    status.enabled = status.showPing = true;
    status.pingHost = "127.0.0.1";
    status.pingIntervalMs = 500;
    commands.send(command::SetStatus{status});
    ASSERT_TRUE(loop->drain_initial_commands());
    ASSERT_EQ(net.started.size(), 1u);
    const NetworkMetrics figures{true, 12.0f, 0.0f, 1.5f, "127.0.0.1", false};
    net.started[0].results->metrics = figures;
    ASSERT_TRUE(loop->run_pass());  // the first metrics, then the copy
    // Throws away the first metrics. The figures were copied after that report was made, so it is
    // the second pass that reports them, and the third has nothing new to say.
    drain_events();
    ASSERT_TRUE(loop->run_pass());
    ASSERT_TRUE(loop->run_pass());
    const auto sent = drain_events();
    ASSERT_EQ(sent.size(), 1u) << "unchanged figures report nothing";
    EXPECT_EQ(std::get<event::Metrics>(sent[0]).metrics.network, figures);
    // While a monitor runs the wait is limited, so that new figures are picked up even when no
    // message arrives.
    EXPECT_EQ(platform.waits.back(), 250ms);
    loop.reset();
    // Ending the loop must also stop the monitor it started.
    EXPECT_TRUE(net.started[0].stopped());
}

TEST(OverlayLoopStart, FailedWindowDestroysTheOthersAndReportsZero) {
    FakePlatform platform;
    // Audio is the third window to be made, so two exist when it fails and the status window is
    // never reached.
    platform.failing_window = "audio";
    auto [command_sender, command_receiver] = system::make_channel<OverlayCommand>();
    auto [event_sender, event_receiver] = system::make_channel<OverlayEvent>();
    auto [started_sender, started_receiver] = system::make_channel<std::uint32_t>();
    // Called directly on the test's thread. It returns because the start fails; with all windows
    // made it would go on running passes.
    run_overlay_thread(platform, {std::move(command_receiver), std::move(event_sender), nullptr},
                       std::move(started_sender));
    // Zero in place of a thread id tells the spawner that there is no loop to wake.
    EXPECT_EQ(started_receiver.try_recv(), 0u);
    const std::vector<std::string> expected = {"dpi", "create crosshair", "create alert", "destroy alert",
                                               "destroy crosshair"};
    EXPECT_EQ(platform.journal.calls, expected);
    // A send fails once the receiver is destroyed, so this shows that the thread function kept
    // neither end.
    EXPECT_FALSE(command_sender.send(command::Quit{})) << "the thread's ends are gone";
}

// Global because the wake function is passed by address and cannot capture anything. Each test
// that counts wakes sets it back to zero first.
std::atomic<int> wakes{0};
void count_wake(std::uint32_t) { ++wakes; }

TEST(OverlayHandleTest, SpawnSendAndShutdown) {
    wakes = 0;
    // Atomic because the notifier runs on the overlay's thread while this one polls. Declared
    // before the handle, so it outlives it.
    std::atomic<int> notified{0};
    auto notify = std::make_shared<const std::function<void()>>([&] { ++notified; });
    auto handle = spawn_overlay_with(notify, [] {
        auto platform = std::make_unique<FakePlatform>();
        // The fake wait would otherwise return at once and the thread would spin at full speed
        // until shutdown.
        platform->on_wait = [] { std::this_thread::sleep_for(1ms); };  // a wait that takes time
        return platform;
    }, &count_wake);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->thread_id(), 4242u);
    // The first pass reports the metrics once; poll for it with a deadline.
    // The thread calls the notifier after it queues the event, so the event
    // can be seen before its notification: wait for both.
    std::optional<OverlayEvent> first;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        // The event is taken only once and kept, because another call would find the queue empty
        // while the notification is still awaited.
        if (!first) first = handle->try_event();
        if (first && notified.load() > 0) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<event::Metrics>(*first));
    EXPECT_EQ(notified, 1);
    handle->send(command::SetAppearance{});
    // One command, one wake: the loop may be in a wait without limit and would not see the command
    // otherwise.
    EXPECT_EQ(wakes, 1);
    handle->shutdown();  // Quit ends the thread's loop
    handle->shutdown();  // returns at once
    EXPECT_FALSE(handle->try_event());
}

TEST(OverlayHandleTest, WindowlessHandleNeitherFailsNorWakes) {
    wakes = 0;
    auto handle = spawn_overlay_with(nullptr, [] {
        auto platform = std::make_unique<FakePlatform>();
        // The first window already fails, so the thread reports 0 and ends.
        platform->failing_window = "crosshair";
        return platform;
    }, &count_wake);
    // The caller still gets a handle, so it need not treat a missing overlay as an error.
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->thread_id(), 0u);
    // The thread's receiver is gone and there is no thread id to wake, so the command is dropped
    // without a wake.
    handle->send(command::SetAppearance{});
    EXPECT_EQ(wakes, 0);
    EXPECT_FALSE(handle->try_event());
}

}  // namespace
}  // namespace overlay_loop_test
}  // namespace pexlor::overlay
