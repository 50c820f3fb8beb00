/*
 * Sends commands through apply_overlay_command to a fake platform and checks what they leave in
 * OverlayState and what the platform was asked to do. The fixture holds one platform and one
 * state, so commands within a test build on each other, while googletest gives each test a new
 * pair. Several tests plant a value by hand before a command, to show that the command resets,
 * keeps or clamps it. The last test needs no command: it checks how long the loop may wait for a
 * given state.
 */
#include "overlay/loop/apply_command.hpp"

#include <gtest/gtest.h>

#include "fake_overlay_platform.hpp"
#include "fake_present_monitor.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace apply_command_test {
namespace {

using testing::FakePlatform;

class ApplyCommand : public ::testing::Test {
protected:
    // The context is built anew for each command, with the platform's clock as it stands then.
    // Members not listed keep their defaults.
    void apply(OverlayCommand command) {
        apply_overlay_command(state, std::move(command),
                              {1, &platform.hotkey_service, &platform.watch, platform.clock});
    }
    static RingSettings ring(bool enabled, double base, double max) {
        RingSettings r;
        r.enabled = enabled;
        r.baseRadius = base;
        r.maxRadius = max;
        return r;
    }
    static OverlayBind bind(std::string id, std::string hotkey, BindKind kind = BindKind::text) {
        OverlayBind b;
        b.id = std::move(id);
        b.hotkey = std::move(hotkey);
        b.kind = kind;
        return b;
    }

    FakePlatform platform;
    OverlayState state;
};

// The second value of each entry says whether the command must set layers_dirty. The state carries
// over from one command to the next, and Quit comes last.
TEST_F(ApplyCommand, EveryCommandButStatusAndQuitMarksTheLayers) {
    // Built one by one: g++ 12 cannot fold a braced list of these variants.
    std::vector<std::pair<OverlayCommand, bool>> table;
    table.emplace_back(command::SetFrames{}, true);
    table.emplace_back(command::SetAppearance{}, true);
    table.emplace_back(command::SetRing{}, true);
    table.emplace_back(command::SetRingInput{}, true);
    table.emplace_back(command::SetMagnifier{}, true);
    table.emplace_back(command::SetHotkeys{}, true);
    table.emplace_back(command::SetBinds{}, true);
    table.emplace_back(command::SetBindLayout{}, true);
    table.emplace_back(command::SetAudio{}, true);
    table.emplace_back(command::SetStatus{}, false);
    // Matches no bind in the list, and the layers are still marked.
    table.emplace_back(command::TriggerBind{"none"}, true);
    table.emplace_back(command::Quit{}, false);
    for (const auto& [command, marks] : table) {
        // Cleared before each command, or the mark of an earlier one would hide a command that
        // sets none.
        state.layers_dirty = false;
        // The table entry is const, so apply receives a copy and the failure message can still
        // read the command's index.
        apply(command);
        EXPECT_EQ(state.layers_dirty, marks) << "command #" << command.index();
    }
    EXPECT_TRUE(state.quit);
}

TEST_F(ApplyCommand, FramesRestartTheAnimation) {
    // Values other than zero make the reset visible. Index 3 would also lie beyond the two new
    // frames.
    state.frame_index = 3;
    state.frame_clock_ms = 7;
    apply(command::SetFrames{{{{{}, 10}, {{}, 10}}, 1, 1}});
    EXPECT_EQ(state.frames->frames.size(), 2u);
    EXPECT_EQ(state.frame_index, 0u);
    EXPECT_EQ(state.frame_clock_ms, 0.0);
}

TEST_F(ApplyCommand, RingRadiusAndKeyWatch) {
    apply(command::SetRing{ring(true, 40, 20)});  // max below base: radius stays at base
    EXPECT_EQ(state.ring_radius, 40);
    EXPECT_TRUE(state.key_watch_installed);
    // Stands for a radius that changed while the ring was on. It must come out as 50, the new
    // maximum; a restart at the base would give 30.
    state.ring_radius = 55;
    apply(command::SetRing{ring(true, 30, 50)});  // still enabled: kept, clamped to the new range
    EXPECT_EQ(state.ring_radius, 50);
    EXPECT_EQ(platform.watch.installs, 1) << "installed once while enabled";
    // Set by hand so that turning the ring off has a held state to clear: once the watch is gone,
    // a leftover true would be out of date.
    state.ring_keys_held = true;
    apply(command::SetRing{ring(false, 30, 50)});
    EXPECT_FALSE(state.key_watch_installed);
    EXPECT_FALSE(state.ring_keys_held);
    EXPECT_EQ(platform.watch.removals, 1);
    // Lies inside the coming range of 35 to 90, so a mere clamp would leave 45. Getting 35 proves
    // the restart at the base.
    state.ring_radius = 45;
    apply(command::SetRing{ring(true, 35, 90)});  // enabling starts at the base radius
    EXPECT_EQ(state.ring_radius, 35);
}

TEST_F(ApplyCommand, FailedKeyWatchIsRetriedOnTheNextRing) {
    platform.watch.install_succeeds = false;
    apply(command::SetRing{ring(true, 30, 90)});
    EXPECT_FALSE(state.key_watch_installed);
    platform.watch.install_succeeds = true;
    apply(command::SetRing{ring(true, 30, 90)});
    EXPECT_TRUE(state.key_watch_installed);
    // The fake counts attempts, the failed one included, so 2 means that one retry was made.
    EXPECT_EQ(platform.watch.installs, 2);
}

// A hotkey's id is its place in the set plus one: texts[0] registers as 1 and texts[8] as 9. A
// slot that is skipped or refused leaves its id unused and does not shift the others.
TEST_F(ApplyCommand, HotkeysReplaceTheRegisteredSet) {
    apply(command::SetHotkeys{});
    EXPECT_TRUE(state.hotkey_ids.empty()) << "all nine absent: nothing registered";
    HotkeySet set;
    set.texts[0] = "Ctrl+T";
    set.texts[2] = "Ctrl+M";
    set.texts[4] = "Ctrl+Space";  // does not parse: skipped
    set.texts[8] = "Ctrl+C";
    // Control is modifier 0x2 and M is key 0x4D. The refused registration would have had id 3, and
    // it does not appear in the journal either.
    platform.hotkey_service.taken_by_others = {{0x2, 0x4D}};  // Ctrl+M
    apply(command::SetHotkeys{set});
    EXPECT_EQ(state.hotkey_ids, (std::vector<std::int32_t>{1, 9}));
    EXPECT_EQ(platform.journal.calls,
              (std::vector<std::string>{"register 1 mods 0x2 vk 0x54", "register 9 mods 0x2 vk 0x43"}));
    // Emptying one slot must release id 9 on the platform as well, which the fake's registered set
    // shows.
    set.texts[8].reset();
    apply(command::SetHotkeys{set});
    EXPECT_EQ(state.hotkey_ids, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(platform.hotkey_service.registered, (std::set<std::int32_t>{1}));
}

// Bind hotkeys take the ids from 100 up by position in the list. The bind without a hotkey leaves
// 101 out, and the third still gets 102.
TEST_F(ApplyCommand, BindsRegisterTheirHotkeysByIndex) {
    apply(command::SetBinds{{bind("a", "F1"), bind("b", ""), bind("c", "F3")}});
    EXPECT_EQ(state.bind_hotkey_ids, (std::vector<std::int32_t>{100, 102}));
    state.showing_bind = ShowingBind{2, 0, 0, {}};
    apply(command::SetBinds{{bind("a", "F1"), bind("b", "F2")}});
    EXPECT_FALSE(state.showing_bind) << "index 2 is beyond the new list";
    EXPECT_EQ(state.bind_hotkey_ids, (std::vector<std::int32_t>{100, 101}));
    state.showing_bind = ShowingBind{1, 0, 0, {}};
    // Position 1 now holds a different bind, yet the display stays: the index has to be in range,
    // not to name the same bind.
    apply(command::SetBinds{{bind("x", ""), bind("y", "")}});
    EXPECT_TRUE(state.showing_bind) << "a valid index keeps showing";
    EXPECT_TRUE(platform.hotkey_service.registered.empty());
}

TEST_F(ApplyCommand, ABindOnOneOfOurHotkeysIsRefusedAndTheLogNamesTheHolder) {
    HotkeySet set;
    set.texts[0] = "Alt+X";
    apply(command::SetHotkeys{set});
    // Created after the first SetHotkeys, so the captured text covers the two conflicts below. The
    // comparison is exact, and an additional line would fail it.
    system::testing::LogCapture log("pexlor_overlay::win");
    apply(command::SetBinds{{bind("a", "Alt+X"), bind("b", "F2")}});
    EXPECT_EQ(state.bind_hotkey_ids, (std::vector<std::int32_t>{101}));
    // The reverse conflict: bind "b" already holds F2, so this time the fixed hotkey is refused,
    // with id 9, and id 1 is registered as before.
    set.texts[8] = "F2";
    apply(command::SetHotkeys{set});
    EXPECT_EQ(state.hotkey_ids, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(log.text(),
              "warning hotkey 100 (vk 0x58) is already in use by Pexlor's \"Toggle visibility\" hotkey (Alt+X)\n"
              "warning hotkey 9 (vk 0x71) is already in use by Pexlor's bind \"b\" hotkey (F2)\n");
}

TEST_F(ApplyCommand, TriggerBindShowsTheFirstMatchUnlessSound) {
    // The sound bind sits at index 0 and the two binds named "t" at 1 and 2, so the expected index
    // 1 shows that the first match wins.
    apply(command::SetBinds{{bind("s", "", BindKind::sound), bind("t", ""), bind("t", "")}});
    apply(command::TriggerBind{"s"});
    EXPECT_FALSE(state.showing_bind);
    apply(command::TriggerBind{"t"});
    // ASSERT ends the test here, because the next lines read through the optional.
    ASSERT_TRUE(state.showing_bind);
    EXPECT_EQ(state.showing_bind->index, 1u);
    EXPECT_EQ(state.showing_bind->started, platform.clock);
}

TEST_F(ApplyCommand, StatusKeepsTheOverlaysOwnMeasurements) {
    state.status.fps = 144.0f;
    state.status.network = NetworkMetrics{true, 12.0f};
    // Already pinging this host at this interval: the monitor and its values stay.
    state.net_monitor.emplace(std::string(core::default_ping_host), 1000, std::make_shared<NetMonitorState>());
    // and measuring the frame rate: the figure stays too.
    int monitors = 0;
    // With a monitor present, refresh_fps_source takes the path through drop_fps_capture, which
    // keeps the figure.
    state.frame_rate.monitor = std::make_unique<testing::FakePresentMonitor>(monitors);
    StatusPanelSettings sent;
    sent.enabled = true;
    sent.showPing = true;
    sent.showFps = true;
    sent.textSize = 20;
    // Differs from the measured 144, so the check below would notice if the command's own figure
    // were taken over.
    sent.fps = 1.0f;
    apply(command::SetStatus{sent});
    EXPECT_EQ(state.status.textSize, 20);
    EXPECT_EQ(state.status.fps, 144.0f);
    EXPECT_TRUE(state.status.network);
    EXPECT_TRUE(state.status_dirty);
    // Cleared so that the final check can be met by the second SetStatus alone.
    state.metrics_dirty = false;
    sent.showPing = false;  // no monitor wanted: its values go
    apply(command::SetStatus{sent});
    EXPECT_FALSE(state.status.network);
    EXPECT_TRUE(state.metrics_dirty);
}

TEST_F(ApplyCommand, MagnifierWithoutSourceAsksForOneOnlyWhenTurnedOn) {
    MagnifierSettings on;
    on.enabled = true;
    on.autoFocused = false;
    apply(command::SetMagnifier{on});
    // The same settings again: the magnifier is already on, so the list must still hold a single
    // alert.
    apply(command::SetMagnifier{on});
    EXPECT_EQ(state.alerts, (std::vector<std::string>{"Pick a capture source to use the magnifier."}));
    state.status.fps = 60.0f;
    // Names the magnifier as the origin of the figure, which is why switching it off must clear
    // both the figure and its source.
    state.frame_rate.source = "magnifier";
    state.status_dirty = state.metrics_dirty = false;
    apply(command::SetMagnifier{MagnifierSettings{}});
    EXPECT_FALSE(state.status.fps);
    EXPECT_FALSE(state.frame_rate.source);
    EXPECT_TRUE(state.status_dirty && state.metrics_dirty);
}

TEST(WaitTimeout, FollowsWhatAnimatesAndWhatIsMeasured) {
    struct Case {
        const char* name;
        std::function<void(OverlayState&)> set;
        std::optional<std::chrono::milliseconds> expected;
    };
    using std::chrono::milliseconds;
    // An empty expectation means no timeout. The crosshair entries show that it must be visible
    // and have more than one frame to need 16 ms. The ping entry turns the frame-rate row on as
    // well, so its 250 ms shows that the shorter wait wins over 500.
    const Case cases[] = {
        {"idle", [](OverlayState&) {}, std::nullopt},
        {"key watch", [](OverlayState& s) { s.key_watch_installed = true; }, milliseconds(16)},
        {"magnifier", [](OverlayState& s) { s.magnifier.enabled = true; }, milliseconds(16)},
        {"bind showing", [](OverlayState& s) { s.showing_bind = ShowingBind{}; }, milliseconds(16)},
        {"radar", [](OverlayState& s) { s.audio.visible = true; }, milliseconds(16)},
        {"animated crosshair", [](OverlayState& s) { s.appearance.visible = true; s.frames = CrosshairFrames{std::vector<RgbaFrame>(2), 0, 0}; }, milliseconds(16)},
        {"animated but hidden", [](OverlayState& s) { s.frames = CrosshairFrames{std::vector<RgbaFrame>(2), 0, 0}; }, std::nullopt},
        {"ring on a shown crosshair", [](OverlayState& s) { s.appearance.visible = true; s.ring.enabled = true; }, milliseconds(16)},
        {"still crosshair", [](OverlayState& s) { s.appearance.visible = true; s.frames = CrosshairFrames{std::vector<RgbaFrame>(1), 0, 0}; }, std::nullopt},
        {"ping monitor", [](OverlayState& s) { s.net_monitor.emplace("127.0.0.1", 1000, std::make_shared<NetMonitorState>()); s.status.enabled = true; s.status.showFps = true; }, milliseconds(250)},
        {"frame-rate row", [](OverlayState& s) { s.status.enabled = true; s.status.showFps = true; }, milliseconds(500)},
        {"frame-rate row, panel off", [](OverlayState& s) { s.status.showFps = true; }, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new state for each case keeps one setting from leaking into the next, and the case
        // name in the message tells which entry failed.
        OverlayState state;
        c.set(state);
        EXPECT_EQ(choose_wait_timeout(state), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace apply_command_test
}  // namespace pexlor::overlay
