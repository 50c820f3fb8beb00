#include "desktop/shell/bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "desktop/shell/persistence.hpp"
#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop {
namespace bridge_test {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;
using testing::ShellOptions;

core::Profile profile(std::string id) {
    core::Profile p;
    p.id = std::move(id);
    // Copied from p.id because the parameter has been moved from by now.
    p.name = p.id;
    p.width = 1;
    p.height = 1;
    p.pixels = "AAAA/w==";
    return p;
}

// Builds the context of a bridge pass from the parts of ShellFixture, so a test can change a part
// and see the effect in the next pass. The wake receiver is moved into the context, which is its
// owner from then on. The first update check is due one interval after the fake start time.
struct BridgeFixture : ShellFixture {
    explicit BridgeFixture(ShellOptions options = {}) : ShellFixture(std::move(options)) {
        context.app_handle = app;
        context.wake_rx = std::move(bridge_wakes);
        context.next_update_check = clock->time + kUpdateCheckInterval;
        context.shell = shell;
        context.services = services;
        context.waiter = clock;
    }

    BridgePassEnd pass() { return run_bridge_pass(context); }
    void event(overlay::OverlayEvent e) {
        // The event is queued before the wake. In the other order a bridge on its own thread could
        // wake, find nothing and go back to waiting with the event still queued.
        events.send(std::move(e));
        notify_bridge(wake);
    }

    BridgeContext context;
};

// An idle bridge sleeps until its next timed work, not on a polling period.
TEST(BridgeTimers, IdlePassesWaitForTheSaveDueThenForTheUpdateCheck) {
    BridgeFixture f;
    const Instant start = f.clock->time;
    schedule_save(*f.shell);  // due at start + 400 ms; wakes the bridge

    EXPECT_EQ(f.pass(), BridgePassEnd::go_on);
    EXPECT_EQ(f.clock->time, start) << "the save's wake ends the wait at once";
    EXPECT_FALSE(f.store_written());

    // The first pass used up the wake, so this one waits the full 400 ms and saves in the same
    // pass.
    f.pass();
    EXPECT_EQ(f.clock->time, start + 400ms);
    EXPECT_TRUE(f.store_written());
    EXPECT_FALSE(f.shell->save_pending.load());
    // Nothing was handled, so nothing was published.
    EXPECT_TRUE(f.app->emitted.empty());

    f.pass();  // nothing pending: until the update check
    // This deadline was set when the fixture was built; the save at 400 ms doesn't push it back.
    EXPECT_EQ(f.clock->time, start + kUpdateCheckInterval);
}

TEST(BridgeTimers, AWakeEndsTheWaitAndEveryQueuedWakeIsDrained) {
    BridgeFixture f;
    const Instant start = f.clock->time;
    // If a pass took just one wake, the second pass would also end at the start time and the last
    // check would fail.
    for (int i = 0; i < 3; ++i) notify_bridge(f.wake);
    f.pass();
    EXPECT_EQ(f.clock->time, start);
    f.pass();  // nothing left queued: a wait until the next timed work
    EXPECT_EQ(f.clock->time, start + kUpdateCheckInterval);
}

TEST(BridgeTimers, UpdateCheckIsReArmedFromThePassThatStartedIt) {
    BridgeFixture f;
    const Instant start = f.clock->time;
    f.context.next_update_check = start + 500ms;

    notify_bridge(f.wake);
    f.pass();  // woken at start: not yet
    EXPECT_TRUE(f.app->tasks.empty());
    // The clock is moved by hand to 200 ms, and with no wake queued the pass waits the remaining
    // 300 ms.
    f.clock->time = start + 200ms;
    f.pass();  // waits until start + 500 ms
    ASSERT_EQ(f.app->tasks.size(), 1u);
    EXPECT_EQ(f.context.next_update_check, start + 500ms + kUpdateCheckInterval);
    EXPECT_TRUE(f.services->calls.empty()) << "the check runs as the application's task, not in the pass";
    // The fake application only collects tasks, so the test runs this one itself to see that it
    // calls the service.
    f.app->tasks.front()();
    EXPECT_EQ(f.services->calls, std::vector<std::string>{"check_for_update"});

    f.pass();  // the next wait ends at the re-armed deadline
    EXPECT_EQ(f.clock->time, start + 500ms + kUpdateCheckInterval);
    // The first task was run but not removed, so the second check brings the count to two.
    EXPECT_EQ(f.app->tasks.size(), 2u);
}

TEST(BridgePublication, MetricsAloneGiveStatusMetricsAndWithAnythingElseOnlyStateChanged) {
    overlay::StatusMetrics metrics;
    metrics.fps = 59.9f;
    metrics.fpsSource = "present";
    {
        BridgeFixture f;
        f.event(overlay::event::Metrics{metrics});
        // Two metrics events in one pass must still give a single publication.
        f.event(overlay::event::Metrics{metrics});
        f.pass();
        EXPECT_EQ(f.app->event_names(), std::vector<std::string>{"status:metrics"});
        // The payload holds the float 59.9f widened to a double, which isn't the double 59.9;
        // comparing with 59.9 would fail.
        EXPECT_EQ(f.app->last("status:metrics").payload["fps"], 59.900001525878906);
    }
    {
        BridgeFixture f;
        f.event(overlay::event::Metrics{metrics});
        f.event(overlay::event::ToggleStatus{});
        f.pass();
        EXPECT_EQ(f.app->event_names(), std::vector<std::string>{"state:changed"});
        // The full state carries the metrics too, so a separate status:metrics would say nothing
        // new.
        EXPECT_EQ(f.app->last("state:changed").payload["statusMetrics"]["fpsSource"], "present");
        EXPECT_TRUE(f.settings().status.enabled);
    }
    {
        // Before the setup step stored the handle, the metrics are only kept.
        BridgeFixture f({.app_set = false});
        f.event(overlay::event::Metrics{metrics});
        f.pass();
        EXPECT_TRUE(f.app->emitted.empty());
        EXPECT_EQ(f.shell->status_metrics.lock()->fpsSource, "present");
    }
}

TEST(BridgeEvents, NextCrosshairSteps) {
    struct Case {
        std::vector<std::string> profiles;
        std::optional<std::string> active;
        std::optional<std::string> selected;
    };
    // The step goes to the profile after the active one and wraps, so "c", the last of three,
    // leads to "a". With no active profile, or one that is no longer in the list, it starts at the
    // first. An empty list leaves the selection empty.
    const Case cases[] = {
        {{"a", "b", "c"}, "a", "b"},
        {{"a", "b", "c"}, "c", "a"},
        {{"a", "b", "c"}, std::nullopt, "a"},
        {{"a", "b", "c"}, "gone", "a"},
        {{"only"}, "only", "only"},
        {{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        core::StoreData data;
        for (const auto& id : c.profiles) data.profiles.push_back(profile(id));
        data.settings.activeProfileId = c.active;
        BridgeFixture f({.data = std::move(data)});
        f.event(overlay::event::NextCrosshair{});
        f.pass();
        const auto label = c.active.value_or("none");
        EXPECT_EQ(f.settings().activeProfileId, c.selected) << label;
        // With a single profile the selection stays the same, but it is still saved and its frames
        // are sent. Just the empty list skips both.
        EXPECT_EQ(f.store_written(), !c.profiles.empty()) << label;
        const auto sent = f.sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "SetFrames"), c.profiles.empty() ? 0 : 1) << label;
        // Even when nothing changed the pass publishes.
        EXPECT_EQ(f.app->count("state:changed"), 1u) << label;
    }
}

TEST(BridgeEvents, ZoomMovesInHalfStepsOnAGridOfTenthsWithinOneToEight) {
    struct Case {
        overlay::OverlayEvent event;
        double from;
        double to;
    };
    // The step of 0.5 is taken first, then rounded to a tenth and bounded: 2.25 goes to 2.75 and
    // so to 2.8, 3.04 to 2.54 and so to 2.5, 7.8 to 8.3 and so to 8.0, 1.2 to 0.7 and so to 1.0. A
    // reset gives 2.0 from anywhere.
    const Case cases[] = {
        {overlay::event::ZoomIn{}, 2.0, 2.5},     {overlay::event::ZoomIn{}, 7.8, 8.0},
        {overlay::event::ZoomIn{}, 8.0, 8.0},     {overlay::event::ZoomIn{}, 2.25, 2.8},
        {overlay::event::ZoomOut{}, 1.2, 1.0},    {overlay::event::ZoomOut{}, 1.0, 1.0},
        {overlay::event::ZoomOut{}, 3.04, 2.5},   {overlay::event::ZoomReset{}, 6.5, 2.0},
    };
    for (const auto& c : cases) {
        core::StoreData data;
        data.settings.magnifierZoom = c.from;
        BridgeFixture f({.data = std::move(data)});
        f.event(c.event);
        f.pass();
        const auto label = std::string(overlay_event_name(c.event)) + " from " + std::to_string(c.from);
        EXPECT_DOUBLE_EQ(f.settings().magnifierZoom, c.to) << label;
        // Saved and pushed even when the bound kept the value.
        ASSERT_TRUE(f.store_written()) << label;
        EXPECT_DOUBLE_EQ(f.store_file()["settings"]["magnifierZoom"].get<double>(), c.to) << label;
        const auto sent = f.sent();
        EXPECT_NE(std::find(sent.begin(), sent.end(), "SetMagnifier"), sent.end()) << label;
    }
}

TEST(BridgeEvents, EachEventReachesItsOperation) {
    struct Case {
        overlay::OverlayEvent event;
        std::function<bool(BridgeFixture&)> reached;
        std::vector<std::string> calls;  // of the system services
    };
    // A triggered bind leaves no mark in the shell's state, so its predicate is constant and the
    // proof is the recorded service call. The same sound bind is stored in each case, so another
    // event that started a sound would show up in the calls.
    const Case cases[] = {
        {overlay::event::ToggleMagnifier{}, [](BridgeFixture& f) { return f.shell->magnifier_active.load(); }, {}},
        {overlay::event::ToggleAudioRadar{}, [](BridgeFixture& f) { return f.settings().audio.overlayEnabled; }, {}},
        {overlay::event::ToggleCursor{}, [](BridgeFixture& f) { return !f.pointer->applied.empty(); }, {}},
        {overlay::event::BindTriggered{"b7"}, [](BridgeFixture&) { return true; }, {"bind_sound(b7.wav)"}},
        {overlay::event::ToggleOverlay{}, [](BridgeFixture& f) { return f.settings().overlayVisible; }, {}},
    };
    for (const auto& c : cases) {
        core::StoreData data;
        core::Bind sound;
        sound.id = "b7";
        sound.kind = "sound";
        sound.asset = "b7.wav";
        data.binds.push_back(sound);
        BridgeFixture f({.data = std::move(data)});
        f.event(c.event);
        f.pass();
        EXPECT_TRUE(c.reached(f)) << overlay_event_name(c.event);
        EXPECT_EQ(f.services->calls, c.calls) << overlay_event_name(c.event);
        const auto events = f.app->event_names();
        ASSERT_FALSE(events.empty()) << overlay_event_name(c.event);
        // Just the last event is compared, because a switch may publish on its own before the pass
        // does, as the audio radar does.
        EXPECT_EQ(events.back(), "state:changed") << overlay_event_name(c.event);
    }
    BridgeFixture f;
    f.event(overlay::event::ToggleCursor{});
    f.event(overlay::event::ToggleOverlay{});
    f.pass();
    EXPECT_TRUE(f.settings().cursor.enabled);
    EXPECT_TRUE(f.settings().overlayVisible);
    // One pass is enough to put the cursor setting into the file, without the 400 ms delay of
    // schedule_save.
    EXPECT_TRUE(f.store_file()["settings"]["cursor"]["enabled"].get<bool>());
}

TEST(BridgeEvents, NoticeTurnsTheMagnifierOffAndTellsTheUser) {
    BridgeFixture f;
    // The lens starts switched on, or the check that the notice turns it off would prove nothing.
    f.shell->magnifier_active.store(true);
    f.event(overlay::event::Notice{"capture: gone"});
    f.pass();
    EXPECT_FALSE(f.shell->magnifier_active.load());
    // The user's notice goes out while the event is handled, so it comes before the publication
    // that ends the pass.
    EXPECT_EQ(f.app->event_names(), (std::vector<std::string>{"notice", "state:changed"}));
    EXPECT_EQ(f.app->last("notice").payload, (nlohmann::json{{"message", "capture: gone"}}));
    const auto sent = f.sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SetMagnifier"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SetStatus"), sent.end());
    ASSERT_FALSE(f.tray->checks.empty());
    EXPECT_FALSE(f.tray->checks.back().magnifier);
}

TEST(BridgeTray, ActionsReachTheirOperations) {
    BridgeFixture f;
    // Four actions are queued ahead of a single pass, which must handle them all rather than one
    // per pass.
    f.tray->queue(TrayAction::OpenSettings);
    f.tray->queue(TrayAction::ToggleMagnifier);
    f.tray->queue(TrayAction::ToggleAudioRadar);
    f.tray->queue(TrayAction::ToggleOverlay);
    f.pass();
    EXPECT_EQ(f.app->windows_opened, 1);
    EXPECT_TRUE(f.shell->magnifier_active.load());
    EXPECT_TRUE(f.settings().audio.overlayEnabled);
    EXPECT_TRUE(f.services->calls.empty());
    EXPECT_TRUE(f.settings().overlayVisible);
    EXPECT_EQ(f.app->count("state:changed"), 2u) << "the radar switch publishes at once, the pass once more";
}

TEST(BridgeTray, SettingsWindowWaitsForTheAppHandle) {
    // Without the handle the shell has nothing to open a window or publish through. f.app still
    // exists here, so it can show that neither happened.
    BridgeFixture f({.app_set = false});
    f.tray->queue(TrayAction::OpenSettings);
    f.pass();
    EXPECT_EQ(f.app->windows_opened, 0);
    EXPECT_TRUE(f.app->emitted.empty());
}

TEST(BridgeTray, FailedRestoreIsLoggedAndShown) {
    BridgeFixture f;
    // Makes the fake pointer fail its restore with this text, which must come back after the fixed
    // first part of the notice.
    f.pointer->restore_error = "SetSystemCursor: denied";
    f.tray->queue(TrayAction::RestoreCursor);
    f.pass();
    EXPECT_EQ(f.app->last("notice").payload["message"], "Could not restore the default cursor: SetSystemCursor: denied");
    EXPECT_EQ(f.app->event_names().back(), "state:changed");
}

TEST(BridgeQuit, RunsAfterThePublicationInItsOrder) {
    BridgeFixture f;
    {
        // The block ends the store guard before the pass runs, as the pass reads the same store on
        // this thread.
        auto store = f.shell->store.lock();
        core::Bind sound;
        sound.id = "b1";
        sound.kind = "sound";
        sound.asset = "b1.wav";
        store->data.binds.push_back(sound);
    }
    int shutdowns = 0;
    // The shutdown puts the pointer back.
    f.pointer->on_restore = [&] {
        // These checks run in the middle of the shutdown because pass() returns after the save and
        // the exit, when the order could no longer be seen. The order is: handle the events,
        // publish, set quitting, shut down, save, exit with 0.
        ++shutdowns;
        EXPECT_EQ(f.app->event_names(), std::vector<std::string>{"state:changed"});
        EXPECT_EQ(f.services->calls, std::vector<std::string>{"bind_sound(b1.wav)"})
            << "the event of the Quit pass was handled first";
        EXPECT_TRUE(f.shell->quitting.load());
        EXPECT_FALSE(f.store_written()) << "the quit path saves after shutdown";
        EXPECT_TRUE(f.app->exits.empty());
    };
    f.event(overlay::event::BindTriggered{"b1"});
    f.tray->queue(TrayAction::Quit);

    EXPECT_EQ(f.pass(), BridgePassEnd::quit);
    // Without this count, a shutdown that never restored the pointer would skip the checks in the
    // callback unnoticed.
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(f.store_written());
    EXPECT_EQ(f.app->exits, std::vector<int>{0});
}

TEST(BridgeQuit, TheThreadEndsThroughTheQuitPath) {
    BridgeFixture f;
    f.tray->queue(TrayAction::Quit);
    // The thread takes over the context, so f.context must not be used afterwards. The join comes
    // before the checks, so they don't race with the bridge, and it would hang if the quit path
    // failed to end the loop.
    std::thread bridge(bridge_thread_main, std::move(f.context));
    bridge.join();
    EXPECT_EQ(f.app->exits, std::vector<int>{0});
    EXPECT_TRUE(f.store_written());
}

TEST(BridgeWake, WithEverySenderGoneTheWaitStillLastsUntilItsDeadline) {
    auto [sender, receiver] = system::make_channel<Wake>();
    { auto dropped = std::move(sender); }
    auto clock = steady_clock_port();
    auto waiter = steady_wake_waiter();
    const Instant start = clock->now();
    // A receive on a channel with no senders left returns at once. The waiter has to sleep out the
    // remaining time itself, or the bridge would spin without pause.
    waiter->wait_for_wake(receiver, start + 30ms);
    // A lower bound only: the wait never returns early, whatever the load.
    EXPECT_GE(clock->now() - start, 30ms);
}

TEST(BridgeWake, NotifyIgnoresAClosedChannel) {
    auto [sender, receiver] = system::make_channel<Wake>();
    // The first call, with the receiver alive, shows that the callback really sends. Otherwise the
    // silent second call would prove little.
    const auto notify = bridge_notify_callback(sender);
    (*notify)();
    EXPECT_TRUE(receiver.try_recv());
    { auto closed = std::move(receiver); }
    (*notify)();  // must neither block nor fail
}

}  // namespace
}  // namespace bridge_test
}  // namespace pexlor::desktop
