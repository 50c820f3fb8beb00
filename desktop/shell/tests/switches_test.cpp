/*
 * Drives toggle_switch and set_switch on a fixture's shell, then checks switch_is_on, the saved
 * store file and what the journal, pointer and app recorded. Each test, and each row of the
 * stored-switch table, builds its own fixture, so no state carries over. The journal is drained by
 * take(), so an expectation sees only what came after the previous take.
 */
#include "desktop/shell/switches.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop {
namespace switches_test {
namespace {

using testing::ShellFixture;

// Deletes the file after reading it, so a later call can only see a save made since this one. That
// is how the toggle test proves that each toggle saves.
bool saved_visibility(ShellFixture& fixture) {
    const auto text = core::testing::read_text(fixture.store_path);
    std::filesystem::remove(core::platform::native_path(fixture.store_path));
    return nlohmann::json::parse(text)["settings"]["overlayVisible"].get<bool>();
}

// The check that the other switches stay off walks this list, so a switch left out of it goes
// unchecked.
constexpr Switch kAll[] = {Switch::crosshair, Switch::radar, Switch::magnifier, Switch::status, Switch::cursor};

TEST(Switches, EachStoredSwitchIsItsOwnSettingAndIsSavedAtOnce) {
    struct Case {
        Switch which;
        nlohmann::json::json_pointer saved;
    };
    // The magnifier has no row because its state is not stored. The paths do not follow the switch
    // names: the radar is saved under audio.
    const Case cases[] = {
        {Switch::crosshair, nlohmann::json::json_pointer("/settings/overlayVisible")},
        {Switch::radar, nlohmann::json::json_pointer("/settings/audio/overlayEnabled")},
        {Switch::status, nlohmann::json::json_pointer("/settings/status/enabled")},
        {Switch::cursor, nlohmann::json::json_pointer("/settings/cursor/enabled")},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each row, since the first toggle must find its switch off and the
        // others must be off too.
        ShellFixture fixture;
        const auto label = c.saved.to_string();
        EXPECT_TRUE(toggle_switch(*fixture.shell, c.which)) << label;
        // ASSERT, because the next line reads the file.
        ASSERT_TRUE(fixture.store_written()) << label;
        EXPECT_TRUE(fixture.store_file()[c.saved].get<bool>()) << label;
        for (const Switch other : kAll) EXPECT_EQ(switch_is_on(*fixture.shell, other), other == c.which) << label;

        // toggle_switch returns the new state, so the second call gives false.
        EXPECT_FALSE(toggle_switch(*fixture.shell, c.which)) << label;
        EXPECT_FALSE(fixture.store_file()[c.saved].get<bool>()) << label;
        EXPECT_FALSE(switch_is_on(*fixture.shell, c.which)) << label;
    }
}

TEST(Switches, StatusAndPointerReachOnlyWhatTheyDrive) {
    ShellFixture fixture;
    // Drops what building the fixture journaled, leaving SetStatus alone for the next take.
    fixture.journal->take();
    set_switch(*fixture.shell, Switch::status, true);
    EXPECT_EQ(fixture.journal->take(), std::vector<std::string>{"SetStatus"});
    EXPECT_TRUE(fixture.pointer->applied.empty());

    set_switch(*fixture.shell, Switch::cursor, true);
    EXPECT_FALSE(fixture.pointer->applied.empty());
    EXPECT_TRUE(fixture.journal->take().empty());
    // Neither publishes: the caller does.
    EXPECT_TRUE(fixture.app->emitted.empty());
}

TEST(Switches, AMagnifierWhoseNamedWindowIsNotOpenStaysOff) {
    ShellFixture fixture;
    {
        // The inner block lets go of the store before toggle_switch runs on the same shell.
        auto store = fixture.shell->store.lock();
        store->data.settings.magnifierSourceId = "Gone";
        store->data.settings.magnifierSourceName = "Gone";
    }
    EXPECT_FALSE(toggle_switch(*fixture.shell, Switch::magnifier));
    EXPECT_FALSE(switch_is_on(*fixture.shell, Switch::magnifier));
    EXPECT_FALSE(fixture.store_written()) << "the magnifier's state is not a setting";
}

TEST(CrosshairSwitch, ToggleSavesEachTimeAndReSendsOnlyWhatDependsOnIt) {
    core::StoreData data;
    data.settings.overlayVisible = true;
    data.settings.cursor.enabled = true;
    data.settings.audio.overlayEnabled = true;
    ShellFixture fixture({.data = data});
    // Set on the shell itself, as StoreData has no place for it.
    fixture.shell->magnifier_active.store(true);
    const std::vector<std::string> resent = {"SetAppearance", "SetRing", "SetBindLayout", "SetStatus"};

    EXPECT_FALSE(toggle_switch(*fixture.shell, Switch::crosshair));
    EXPECT_FALSE(saved_visibility(fixture));
    auto want = resent;
    // The first digit follows the crosshair, 011 once off and 111 once on again; the other two
    // stay 1.
    want.push_back("tray 011");
    EXPECT_EQ(fixture.journal->take(), want);

    EXPECT_TRUE(toggle_switch(*fixture.shell, Switch::crosshair));
    EXPECT_TRUE(saved_visibility(fixture));
    want = resent;
    want.push_back("tray 111");
    EXPECT_EQ(fixture.journal->take(), want);

    // The pointer, the magnifier and the radar are left as they were.
    const auto settings = fixture.shell->store.lock()->data.settings;
    EXPECT_TRUE(settings.cursor.enabled);
    EXPECT_TRUE(settings.audio.overlayEnabled);
    EXPECT_TRUE(fixture.shell->magnifier_active.load());
}

TEST(CrosshairSwitch, PayloadsCarryTheNewVisibility) {
    ShellFixture fixture({.with_tray = false});
    set_switch(*fixture.shell, Switch::crosshair, true);
    const auto commands = fixture.journal->take_commands();
    // Guards the indexing below, where the order matters: SetAppearance is first and SetStatus
    // last.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_TRUE(std::get<overlay::command::SetAppearance>(commands[0]).appearance.visible);
    EXPECT_TRUE(std::get<overlay::command::SetStatus>(commands[3]).settings.crosshairOn);
}

}  // namespace
}  // namespace switches_test
}  // namespace pexlor::desktop
