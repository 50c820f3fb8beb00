#include "desktop/shell/switches.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop {
namespace switches_test {
namespace {

using testing::ShellFixture;

bool saved_visibility(ShellFixture& fixture) {
    const auto text = core::testing::read_text(fixture.store_path);
    std::filesystem::remove(core::platform::native_path(fixture.store_path));
    return nlohmann::json::parse(text)["settings"]["overlayVisible"].get<bool>();
}

TEST(CrosshairSwitch, ToggleSavesEachTimeAndReSendsOnlyWhatDependsOnIt) {
    core::StoreData data;
    data.settings.overlayVisible = true;
    data.settings.cursor.enabled = true;
    data.settings.audio.overlayEnabled = true;
    ShellFixture fixture({.data = data});
    fixture.shell->magnifier_active.store(true);
    const std::vector<std::string> resent = {"SetAppearance", "SetRing", "SetBindLayout", "SetStatus"};

    EXPECT_FALSE(toggle_overlay(*fixture.shell));
    EXPECT_FALSE(saved_visibility(fixture));
    auto want = resent;
    want.push_back("tray 011");
    EXPECT_EQ(fixture.journal->take(), want);

    EXPECT_TRUE(toggle_overlay(*fixture.shell));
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
    set_overlay_visible(*fixture.shell, true);
    const auto commands = fixture.journal->take_commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_TRUE(std::get<overlay::command::SetAppearance>(commands[0]).appearance.visible);
    EXPECT_TRUE(std::get<overlay::command::SetStatus>(commands[3]).settings.crosshairOn);
}

}  // namespace
}  // namespace switches_test
}  // namespace pexlor::desktop
