/*
 * Checks how stored settings turn into what the overlay and the tray are sent, and in which order
 * and under which lock the sending happens. The earlier tests mostly call the plain converters,
 * such as appearance_from or radar_from, on settings filled in by hand and compare the result. The
 * later ones build a ShellFixture, change its store or its magnifier flag, call a push or
 * resync_overlay, and read back what the fakes recorded. The store lock test also shares two
 * globals with its waker, which must be set after the fixture is built and reset before it goes.
 */
#include "desktop/shell/shell_payloads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <variant>
#include <vector>

#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/switches.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace shell_payloads_test {
namespace {

using overlay::RgbaColor;
using testing::ShellFixture;
using testing::solid_profile;

// The text puts red first, while the packed number keeps red in the lowest byte and alpha in the
// highest. So "#ff0000" becomes 0xFF0000FF with full alpha filled in, and "#00ff0080" becomes
// 0x8000FF00 with its own alpha of 0x80. Text that does not parse gives no colour at all here, not
// a default one.
TEST(AppearancePayload, ScaleAndColourFallbacks) {
    struct Case {
        const char* name;
        double scale;
        std::optional<std::string> mask;
        bool outline;
        std::string outline_color;
        double want_scale;
        std::optional<RgbaColor> want_mask;
        std::optional<RgbaColor> want_outline;
    };
    const Case cases[] = {
        {"percent to factor", 150, std::nullopt, false, "#000000", 1.5, std::nullopt, std::nullopt},
        {"zero scale", 0, std::nullopt, false, "#000000", 0.0, std::nullopt, std::nullopt},
        {"mask parsed", 100, "#ff0000", false, "#000000", 1.0, 0xFF0000FFu, std::nullopt},
        {"mask with a non-hex digit", 100, "#ff00zz", false, "#000000", 1.0, std::nullopt, std::nullopt},
        {"outline off ignores its colour", 100, std::nullopt, false, "#00ff00", 1.0, std::nullopt, std::nullopt},
        {"outline on", 100, std::nullopt, true, "#00ff0080", 1.0, std::nullopt, 0x8000FF00u},
        {"outline colour as a name", 100, std::nullopt, true, "black", 1.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        core::Settings settings;
        settings.scale = c.scale;
        settings.colorMask = c.mask;
        settings.outline = c.outline;
        settings.outlineColor = c.outline_color;
        const auto appearance = appearance_from(settings);
        EXPECT_EQ(appearance.scale, c.want_scale) << c.name;
        EXPECT_EQ(appearance.colorMask, c.want_mask) << c.name;
        EXPECT_EQ(appearance.outlineColor, c.want_outline) << c.name;
    }
}

// Unlike scale, these values are not converted: the opacity stays 0.25 and a negative offset keeps
// its sign.
TEST(AppearancePayload, CopiesTheRestAsStored) {
    core::Settings settings;
    settings.thickness = 3;
    settings.gap = 4;
    settings.offsetX = -5;
    settings.offsetY = 6;
    settings.opacity = 0.25;
    settings.overlayVisible = true;
    const auto appearance = appearance_from(settings);
    EXPECT_EQ(appearance.thickness, 3);
    EXPECT_EQ(appearance.gap, 4);
    EXPECT_EQ(appearance.offsetX, -5);
    EXPECT_EQ(appearance.offsetY, 6);
    EXPECT_EQ(appearance.opacity, 0.25);
    EXPECT_TRUE(appearance.visible);
}

TEST(RingPayload, ShapeWordsAndColour) {
    struct Case { std::string shape; std::string colour; overlay::RingShape want_shape; RgbaColor want_colour; };
    // A three-digit colour doubles each digit: "#abc" is read as aa, bb, cc and packs to
    // 0xFFCCBBAA. The ring must have some colour, so bad text gives opaque white where the mask
    // above would give none.
    const Case cases[] = {
        {"ring", "#ffffff", overlay::RingShape::ring, 0xFFFFFFFFu},
        {"cross", "#102030", overlay::RingShape::cross, 0xFF302010u},
        {"square", "#abc", overlay::RingShape::square, 0xFFCCBBAAu},
        {"Square", "", overlay::RingShape::ring, 0xFFFFFFFFu},   // letter case differs: the ring; empty colour: white
        {"", "not a colour", overlay::RingShape::ring, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        core::Settings settings;
        settings.dynamicShape = c.shape;
        settings.dynamicColor = c.colour;
        const auto ring = ring_from(settings);
        EXPECT_EQ(ring.shape, c.want_shape) << c.shape;
        EXPECT_EQ(ring.colour, c.want_colour) << c.colour;
    }
    // Each number is different, so two settings swapped on their way into the payload would fail
    // the comparison.
    core::Settings settings;
    settings.dynamicBaseRadius = 1;
    settings.dynamicMaxRadius = 2;
    settings.dynamicExpandSpeed = 3;
    settings.dynamicRecoverSpeed = 4;
    settings.dynamicOpacity = 0.5;
    settings.dynamicThickness = 6;
    settings.dynamicEnabled = true;
    const auto ring = ring_from(settings);
    // std::array takes its element type from its arguments, so both sides must be all doubles to
    // compare. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{ring.baseRadius, ring.maxRadius, ring.expandSpeed, ring.recoverSpeed, ring.opacity,
                          ring.thickness}),
              (std::array{1.0, 2.0, 3.0, 4.0, 0.5, 6.0}));
    EXPECT_TRUE(ring.enabled);
}

// The position in the array is the hotkey's id, so reordering the slots would bind a key to
// another action. F7 shows that the seventh slot is filled from the audio section, between two
// top-level settings.
TEST(HotkeysPayload, NineSlotsInIdOrderEmptyTextKept) {
    core::Settings settings;
    settings.hotkeyToggle = "F1";
    settings.hotkeySwitch = "F2";
    settings.hotkeyMagnifier = "F3";
    settings.hotkeyZoomIn = "F4";
    settings.hotkeyZoomOut = "F5";
    settings.hotkeyZoomReset = "F6";
    settings.audio.hotkeyAudio = "F7";
    settings.hotkeyStatus = "F8";
    // An empty text must arrive as an optional that holds "", which does not compare equal to an
    // empty optional.
    settings.hotkeyCursor = "";
    settings.hotkeyMode = "hold";
    const auto hotkeys = hotkeys_from(settings);
    const std::array<std::optional<std::string>, 9> want = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", ""};
    EXPECT_EQ(hotkeys.texts, want);
}

// Seven different values, compared with a BindLayout filled by position, so a setting that lands
// in its neighbour's field is noticed.
TEST(BindLayoutPayload, EachValueFromItsSetting) {
    core::Settings settings;
    settings.bindPosX = 0.1;
    settings.bindPosY = 0.2;
    settings.bindTextSize = 30;
    settings.bindImageScale = 0.7;
    settings.bindDurationMs = 900;
    settings.bindFadeMs = 250;
    settings.bindVolume = 0.3;
    EXPECT_EQ(bind_layout_from(settings), (overlay::BindLayout{0.1, 0.2, 30, 0.7, 900, 250, 0.3}));
}

TEST(RadarPayload, StyleWordsAndColourFallbacks) {
    struct Case { std::string style; std::string colour; std::string accent; std::uint8_t want_style;
                  RgbaColor want_colour; RgbaColor want_accent; };
    // Style words match by exact case: "spectrum" is 0, "bars" is 1, and anything else, "Bars"
    // included, is 2. The two colours have different fallbacks: a bad main colour gives white, a
    // bad accent gives 0xFFBCE55E, which is "#5ee5bc" packed.
    const Case cases[] = {
        {"spectrum", "#000000", "#010203", 0, 0xFF000000u, 0xFF030201u},
        {"bars", "#ffffff", "#5ee5bc", 1, 0xFFFFFFFFu, 0xFFBCE55Eu},
        {"Bars", "#ffffff", "#5ee5bc", 2, 0xFFFFFFFFu, 0xFFBCE55Eu},
        {"radar", "red", "green", 2, 0xFFFFFFFFu, 0xFFBCE55Eu},
    };
    for (const Case& c : cases) {
        core::AudioSettings audio;
        audio.overlayStyle = c.style;
        audio.overlayColor = c.colour;
        audio.overlayAccentColor = c.accent;
        const auto radar = radar_from(overlay::AudioFrame{}, audio);
        EXPECT_EQ(radar.style, c.want_style) << c.style;
        EXPECT_EQ(radar.colour, c.want_colour) << c.colour;
        EXPECT_EQ(radar.accentColour, c.want_accent) << c.accent;
        // This test never turns the radar on, yet the result is visible: radar_from does not look
        // at the switch, radar_payload does.
        EXPECT_TRUE(radar.visible);
    }
}

TEST(RadarPayload, PlacementAndFrameFromTheSection) {
    core::AudioSettings audio;
    audio.overlayPosX = 0.2;
    audio.overlayPosY = 0.3;
    audio.overlaySize = 300;
    audio.overlayOpacity = 0.4;
    // Above the largest signed 32-bit number, 2147483647, but within the unsigned range, so the
    // count must pass through without being clamped.
    audio.overlaySlices = 4000000000u;
    audio.overlaySectorBars = 7;
    audio.overlayCenterDot = false;
    overlay::AudioFrame frame;
    frame.seq = 42;
    const auto radar = radar_from(frame, audio);
    EXPECT_EQ(radar.frame, frame);
    EXPECT_EQ((std::array{radar.posX, radar.posY, radar.size, radar.opacity}), (std::array{0.2, 0.3, 300.0, 0.4}));
    EXPECT_EQ(radar.slices, 4000000000u);
    EXPECT_EQ(radar.sectorBars, 7u);
    EXPECT_FALSE(radar.centerDot);
}

// The same loud frame is offered before and after the switch, so the empty first result comes from
// the switch and not from a silent frame.
TEST(RadarPayload, NothingWhileTheRadarIsOff) {
    ShellFixture fixture;
    overlay::AudioFrame loud;
    loud.energy = 1.0f;
    EXPECT_FALSE(radar_payload(*fixture.shell, loud));
    set_switch(*fixture.shell, Switch::radar, true);
    const auto radar = radar_payload(*fixture.shell, loud);
    // Must stop the test when empty, because the next line dereferences the optional.
    ASSERT_TRUE(radar);
    EXPECT_EQ(radar->frame.energy, 1.0f);
}

// An active id that is unset or matches no profile falls back to the first one: "gone" among a and
// b gives "profile a". Only an empty library gives no name, even when an id is set.
TEST(StatusPanelPayload, ProfileNameFollowsTheActiveProfile) {
    struct Case { const char* name; std::vector<std::string> ids; std::optional<std::string> active;
                  std::optional<std::string> want; };
    const Case cases[] = {
        {"named", {"a", "b"}, "b", "profile b"},
        {"names no profile", {"a", "b"}, "gone", "profile a"},
        {"none set", {"a", "b"}, std::nullopt, "profile a"},
        {"no profiles", {}, "a", std::nullopt},
    };
    for (const Case& c : cases) {
        core::StoreData data;
        for (const auto& id : c.ids) data.profiles.push_back(solid_profile(id, "profile " + id));
        data.settings.activeProfileId = c.active;
        EXPECT_EQ(status_panel_from(data, false).profileName, c.want) << c.name;
    }
}

TEST(StatusPanelPayload, SectionAndSwitches) {
    core::StoreData data;
    auto& status = data.settings.status;
    status.pingHost = "127.0.0.1";
    status.textSize = 18;
    status.opacity = 60;
    status.pingIntervalMs = 2500;
    status.enabled = true;
    status.showFps = true;
    status.showLoss = true;
    status.showCursor = false;
    data.settings.overlayVisible = true;
    data.settings.cursor.enabled = true;
    // The magnifier's state is the second argument because the store does not hold it. The other
    // three switches are read from the data: overlayVisible, cursor.enabled and the radar, which
    // is left off here.
    const auto panel = status_panel_from(data, true);
    EXPECT_EQ(panel.pingHost, "127.0.0.1");
    EXPECT_EQ(panel.textSize, 18u);
    EXPECT_EQ(panel.opacity, 60u);
    EXPECT_EQ(panel.pingIntervalMs, 2500u);
    EXPECT_TRUE(panel.enabled && panel.showFps && panel.showLoss);
    EXPECT_FALSE(panel.showCursor);
    EXPECT_TRUE(panel.crosshairOn);
    EXPECT_TRUE(panel.magnifierOn);
    EXPECT_FALSE(panel.radarOn);
    EXPECT_TRUE(panel.cursorOn);
    // Turning showFps and showLoss on asks for the readings but does not supply them, so these two
    // stay unset.
    EXPECT_FALSE(panel.network);
    EXPECT_FALSE(panel.fps);
}

// The converter only takes the flag as an argument, so this checks that the push really loads it
// from the shell. std::get throws if the single command is of another kind, which fails the test
// too.
TEST(StatusPanelPush, ReadsTheMagnifierFlag) {
    ShellFixture fixture;
    fixture.shell->magnifier_active.store(true);
    push_status_panel(*fixture.shell);
    const auto commands = fixture.journal->take_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::get<overlay::command::SetStatus>(commands[0]).settings.magnifierOn);
}

// Turns the crosshair and the radar on and leaves the magnifier off, which is why the resync cases
// expect "tray 101": crosshair 1, magnifier 0, radar 1.
core::StoreData library_with(std::vector<core::Profile> profiles, std::optional<std::string> active) {
    core::StoreData data;
    data.profiles = std::move(profiles);
    data.settings.activeProfileId = std::move(active);
    data.settings.overlayVisible = true;
    data.settings.audio.overlayEnabled = true;
    return data;
}

// Frames come first when there are any, the seven settings commands follow in a fixed order, and
// the tray comes last. A profile that fails to decode costs only its SetFrames and one warning,
// and the rest is still sent. An empty library also sends no frames, but that is no failure and
// logs nothing.
TEST(Resync, OrderWithAndWithoutFramesAndTray) {
    core::Profile broken = solid_profile("bad", "Broken");
    // Spaces and "!" are outside the base64 alphabet, so decoding must fail.
    broken.pixels = "not base64!";
    struct Case {
        const char* name;
        core::StoreData data;
        bool tray;
        std::vector<std::string> want;
        const char* warning;
    };
    const std::vector<std::string> rest = {"SetAppearance", "SetRing", "SetHotkeys", "SetBinds", "SetBindLayout", "SetMagnifier", "SetStatus"};
    // Joins the three parts into one expected list. The head is a copy that gets extended, while
    // the middle is only read because all the cases share it. With frames and tray that makes 1 +
    // 7 + 1 = 9 entries.
    const auto with = [](std::vector<std::string> head, const std::vector<std::string>& middle,
                         std::vector<std::string> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"active decodes", library_with({solid_profile("a", "A")}, "a"), true, with({"SetFrames"}, rest, {"tray 101"}),
         nullptr},
        {"active does not decode", library_with({solid_profile("a", "A"), broken}, "bad"), true,
         with({}, rest, {"tray 101"}), "could not decode the active crosshair: Invalid crosshair pixel data."},
        {"no profiles", library_with({}, std::nullopt), true, with({}, rest, {"tray 101"}), nullptr},
        {"no tray", library_with({solid_profile("a", "A")}, "a"), false, with({"SetFrames"}, rest, {}), nullptr},
    };
    for (const Case& c : cases) {
        ShellFixture fixture({.data = c.data, .with_tray = c.tray});
        // Started after the fixture, so anything logged while the shell is built stays out of the
        // text.
        system::testing::LogCapture log("pexlor_desktop::shell");
        resync_overlay(*fixture.shell);
        EXPECT_EQ(fixture.journal->take(), c.want) << c.name;
        if (c.warning) {
            // The level name comes before the message, and spdlog spells that level "warning".
            EXPECT_NE(log.text().find(std::string("warning ") + c.warning), std::string::npos) << log.text();
        } else {
            EXPECT_EQ(log.text(), "") << c.name;
        }
    }
}

// The profiles differ in size, shade and name, so sending the wrong one cannot pass. The active id
// is changed after the shell is built, so the resync has to read the store as it is now.
TEST(Resync, SendsTheActiveProfilesFrames) {
    ShellFixture fixture({.data = library_with({solid_profile("a", "A", 2, 2, 1), solid_profile("b", "B", 3, 1, 2)},
                                               "missing")});
    // The guard is a temporary that ends with this statement, so the lock is free again before the
    // resync needs it.
    fixture.shell->store.lock()->data.settings.activeProfileId = "b";
    resync_overlay(*fixture.shell);
    const auto commands = fixture.journal->take_commands();
    ASSERT_FALSE(commands.empty());
    const auto& frames = std::get<overlay::command::SetFrames>(commands[0]).frames;
    EXPECT_EQ(frames.width, 3u);
    EXPECT_EQ(frames.height, 1u);
    ASSERT_EQ(frames.frames.size(), 1u);
    // 3 x 1 pixels of 4 bytes each make 12 bytes, all of shade 2.
    EXPECT_EQ(frames.frames[0].pixels, std::vector<std::uint8_t>(12, 2));
    EXPECT_EQ(std::get<overlay::command::SetStatus>(commands.back()).settings.profileName, "B");
}

// Each send wakes the overlay; the waker looks, from another thread, whether
// the store lock was free at that moment.
std::atomic<Shell*> watched_shell{nullptr};
// The waker receives only a number, so the shell to look at and the answers have to pass through
// globals.
std::vector<bool> store_free_at_send;

void note_store_lock(std::uint32_t) {
    Shell* shell = watched_shell.load();
    if (shell == nullptr) return;  // the fixture's own shutdown
    bool free = false;
    // Asked from a second thread because a thread that already holds a std::mutex may not try it
    // again. The join makes the answer ready before it is read, and a lock that was gained is
    // released at the end of the lambda's statement.
    std::thread([&] { free = shell->store.try_lock().has_value(); }).join();
    store_free_at_send.push_back(free);
}

TEST(Resync, SendsNothingWhileHoldingTheStoreLock) {
    // An animated profile: its frames are decoded for SetFrames.
    core::Profile animated = solid_profile("a", "A", 4, 4, 9);
    // Two frames, so a count of 2 in SetFrames shows that the animation was decoded and not just
    // the still picture.
    animated.animation = core::Animation{{{animated.pixels, 40}, {animated.pixels, 60}}};
    ShellFixture fixture({.data = library_with({animated}, "a"), .waker = &note_store_lock});
    // Set only now, so that wakes from building the fixture are not counted, and cleared after the
    // resync so that wakes during shutdown do not touch a dying shell.
    watched_shell = fixture.shell.get();
    store_free_at_send.clear();
    resync_overlay(*fixture.shell);
    watched_shell = nullptr;
    const auto commands = fixture.journal->take_commands();
    // One answer per command, so the same index means the same send in both lists. The loop below
    // relies on that and would read past the end otherwise.
    ASSERT_EQ(store_free_at_send.size(), commands.size());
    ASSERT_TRUE(std::holds_alternative<overlay::command::SetFrames>(commands[0]));
    EXPECT_EQ(std::get<overlay::command::SetFrames>(commands[0]).frames.frames.size(), 2u);
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_TRUE(store_free_at_send[i]) << overlay_command_name(commands[i]) << " was sent under the store lock";
}

// Each check has its own source: the radar from the store, the magnifier from the shell's flag,
// and the crosshair from a setting left at its default, off.
TEST(TrayPush, ChecksFromTheStoreAndTheMagnifierFlag) {
    ShellFixture fixture;
    fixture.shell->store.lock()->data.settings.audio.overlayEnabled = true;
    fixture.shell->magnifier_active.store(true);
    push_tray_state(*fixture.shell);
    EXPECT_EQ(fixture.tray->last(), (TrayChecks{false, true, true}));
}

}  // namespace
}  // namespace shell_payloads_test
}  // namespace pexlor::desktop
