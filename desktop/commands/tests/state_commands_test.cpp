/*
 * Runs the settings, overlay, state and magnifier commands against a ShellFixture, which records
 * what the shell sent, the tray checks, the service calls and the emitted events. The tests invoke
 * a command and compare its answer with the stored settings and those records, since a change has
 * to reach all of them consistently. Time is the fixture's own clock, so the delayed save is
 * stepped with pass_bridge_clock instead of being waited for. Tests that loop over a table build a
 * new fixture for each case, so no pending save or recorded call carries over.
 */
#include "desktop/commands/state_commands.hpp"

#include <gtest/gtest.h>

#include "core/store/settings_value.hpp"
#include "desktop/commands/tests/library_test_support.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/tests/support/command_driver.hpp"

namespace pexlor::desktop {
namespace state_commands_test {
namespace {

using namespace std::chrono_literals;
using testing::invoke;
using testing::ShellFixture;
using Names = std::vector<std::string>;

// Runs the bridge's save step as its pass would, `after` past now.
void pass_bridge_clock(ShellFixture& f, std::chrono::milliseconds after) {
    // The clock moves for good, so successive calls add up: 399ms and then 1ms stand at 400ms
    // after the update.
    f.clock->time += after;
    persist_if_due(*f.shell, f.clock->now());
}

// For checks on presence alone; a test that also pins the order compares the whole list.
bool contains(const Names& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Thickness is a live key: the answer, the stored value, the pushes and the event are there at
// once, without SetHotkeys among the pushes, and only the file write waits.
TEST(SettingsUpdate, LiveKeysTakeTheFastPathAndTheFileFollowsTheDebounce) {
    ShellFixture f;
    const auto outcome = invoke(f, "settings_update", R"({"partial": {"thickness": 3}})");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value["thickness"], 3.0);
    EXPECT_DOUBLE_EQ(f.settings().thickness, 3.0);

    // SetStatus is the publication's re-push of the status panel.
    EXPECT_EQ(f.sent(), (Names{"SetAppearance", "SetRing", "SetBindLayout", "SetMagnifier", "SetStatus"}));
    // An update of a live key has no reason to reach the system services, so even one recorded
    // call fails here.
    EXPECT_TRUE(f.services->calls.empty());
    EXPECT_EQ(f.tray->checks.size(), 1u);
    EXPECT_EQ(f.app->event_names(), Names{"state:changed"});
    EXPECT_EQ(f.app->last("state:changed").payload["settings"]["thickness"], 3.0);

    // The flag marks a save that is owed. The two clock steps then pin the delay from both sides:
    // nothing is written at 399ms, and the file is there at exactly 400ms.
    EXPECT_TRUE(f.shell->save_pending.load());
    pass_bridge_clock(f, 399ms);
    EXPECT_FALSE(f.store_written());
    pass_bridge_clock(f, 1ms);
    ASSERT_TRUE(f.store_written());
    EXPECT_EQ(f.store_file()["settings"]["thickness"], 3.0);
}

// A live update reads its keys alone; what it stores and answers is what
// the whole settings value merged and read back gives, normalised sections
// and undefined keys included, and a value that does not read stores nothing.
TEST(SettingsUpdate, ALiveUpdateStoresWhatTheWholeRoundTripWould) {
    // Holds values that an update of other keys must still treat as the whole round trip does: two
    // sections outside their normal range, an undefined key, and a colour mask that the null
    // partial has to clear or keep by the same rule.
    core::Settings unusual = core::default_settings();
    unusual.status.textSize = 99;  // as a store file may hold it: never normalised
    unusual.cursor.size = 1e6;
    unusual.extra["note"] = nlohmann::json::parse(R"({"a": [1, 2.5]})");
    unusual.colorMask = "#123456";
    const std::pair<const char*, core::Settings> stored_cases[] = {
        {"defaults", core::default_settings()}, {"unusual", unusual}};
    // Some of these read and some do not, and the list does not say which: the expectation is
    // worked out for each pair below. All of them name live keys only, and none names a section,
    // so replacing top-level keys is the complete merge.
    const char* partials[] = {
        R"({"thickness": 3})",
        R"({"scale": 250, "gap": 2, "offsetX": -4.5})",
        R"({"opacity": 0})",
        R"({"colorMask": "#ff0000"})",
        R"({"colorMask": null})",
        R"({"outline": true, "outlineColor": "#00ff00"})",
        R"({"magnifierZoom": 3.5, "magnifierSize": 300, "magnifierPosX": 0.25, "magnifierPosY": 1})",
        R"({"dynamicBaseRadius": 8, "dynamicMaxRadius": 40, "dynamicExpandSpeed": 2, "dynamicRecoverSpeed": 3})",
        R"({"dynamicOpacity": 0.5, "dynamicThickness": 2, "dynamicColor": "#abcdef", "dynamicShape": "square"})",
        R"({"bindPosX": 0.1, "bindPosY": 0.9, "bindTextSize": 30, "bindImageScale": 2})",
        R"({"bindDurationMs": 1500, "bindFadeMs": 100, "bindVolume": 0.3})",
        R"({"thickness": 18446744073709551615})",
        R"({"thickness": "3"})",
        R"({"outline": 1})",
        R"({"dynamicColor": null})",
        R"({"gap": 2, "outlineColor": 7})",
        R"({"colorMask": [1]})",
    };
    for (const auto& [stored_name, stored] : stored_cases) {
        for (const char* text : partials) {
            const auto partial = nlohmann::json::parse(text);
            // The reference result, made the long way: the stored settings as JSON, the partial's
            // keys laid over them, and the whole read back.
            auto merged = core::settings_to_json_value(stored);
            for (const auto& [key, value] : partial.items()) merged[key] = value;
            auto want = core::deserialize_settings(merged);
            if (want) {
                // Normalised although no partial touches these sections: the stored textSize of 99
                // has to come out in range after a mere change of thickness.
                want->status = core::normalize_status_settings(std::move(want->status));
                want->cursor = core::normalize_cursor_settings(std::move(want->cursor));
            }
            core::StoreData data;
            data.settings = stored;
            ShellFixture f({.data = std::move(data)});
            const auto outcome = invoke(f, "settings_update", std::string(R"({"partial": )") + text + "}");
            ASSERT_TRUE(outcome.resolved()) << stored_name << " " << text;
            // A merge that does not read leaves the stored value exactly as it was, not even
            // normalised: with the unusual settings and a thickness of "3", textSize stays 99.
            const core::Settings& expected = want ? *want : stored;
            EXPECT_EQ(f.settings(), expected) << stored_name << " " << text;
            EXPECT_EQ(outcome.answer->value, core::settings_to_json_value(expected)) << stored_name << " " << text;
            // Holds for the partials that do not read as well, since the path is chosen by the
            // keys and not by their values.
            EXPECT_FALSE(contains(f.sent(), "SetHotkeys")) << stored_name << " " << text;
        }
    }
}

// One key outside the live set is enough: thickness beside theme takes the full path, and so does
// an empty object. dynamicEnabled belongs here although the other dynamic keys in the test above
// are live. SetHotkeys comes after SetMagnifier and before the status push.
TEST(SettingsUpdate, AnyOtherKeyReSendsTheHotkeys) {
    for (const char* partial : {R"({"hotkeyToggle": "Alt+Q"})", R"({"dynamicEnabled": true})",
                                R"({"thickness": 2, "theme": "light"})", R"({})"}) {
        ShellFixture f;
        const auto outcome = invoke(f, "settings_update", std::string(R"({"partial": )") + partial + "}");
        ASSERT_TRUE(outcome.resolved()) << partial;
        EXPECT_EQ(f.sent(),
                  (Names{"SetAppearance", "SetRing", "SetBindLayout", "SetMagnifier", "SetHotkeys", "SetStatus"}))
            << partial;
        EXPECT_EQ(f.app->count("state:changed"), 1u) << partial;
        EXPECT_TRUE(f.shell->save_pending.load()) << partial;
    }
}

// The command resolves instead of failing, but unlike the empty object, which pushes, publishes
// and marks a save, these values leave no trace at all.
TEST(SettingsUpdate, APartialThatIsNoObjectAnswersTheStoredSettingsAndDoesNothing) {
    for (const char* partial : {"null", "5", "[]", R"("thickness")", "true"}) {
        ShellFixture f;
        const auto outcome = invoke(f, "settings_update", std::string(R"({"partial": )") + partial + "}");
        ASSERT_TRUE(outcome.resolved()) << partial;
        EXPECT_EQ(outcome.answer->value, core::settings_to_json_value(core::default_settings())) << partial;
        EXPECT_TRUE(f.sent().empty()) << partial;
        EXPECT_TRUE(f.app->emitted.empty()) << partial;
        EXPECT_TRUE(f.services->calls.empty()) << partial;
        EXPECT_FALSE(f.shell->save_pending.load()) << partial;
    }
}

// The merge is all or nothing: in the last partial, scale is dropped together with the outline
// that sits beside it. The answer is then the stored settings, so a page that sent a bad value
// gets the current one back.
TEST(SettingsUpdate, AMergeThatDoesNotReadStoresNothingButStillPushesAndPublishes) {
    for (const char* partial : {R"({"thickness": "3"})", R"({"status": null})", R"({"cursor": 5})",
                                R"({"status": {"textSize": "big"}})", R"({"scale": 2, "outline": 1})"}) {
        ShellFixture f;
        const auto outcome = invoke(f, "settings_update", std::string(R"({"partial": )") + partial + "}");
        ASSERT_TRUE(outcome.resolved()) << partial;
        EXPECT_EQ(f.settings(), core::default_settings()) << partial;
        EXPECT_EQ(outcome.answer->value, core::settings_to_json_value(core::default_settings())) << partial;
        EXPECT_TRUE(contains(f.sent(), "SetAppearance")) << partial;
        EXPECT_EQ(f.app->count("state:changed"), 1u) << partial;
    }
}

TEST(SettingsUpdate, SectionsMergeOneLevelDeepAndAreNormalised) {
    core::StoreData data;
    // showFps is set in the store and left out of the partial, so the check on it below covers
    // keys the update does not name.
    data.settings.status.showFps = true;
    ShellFixture f({.data = std::move(data)});
    const auto outcome = invoke(f, "settings_update", R"({"partial": {"status": {"textSize": 99}}})");
    ASSERT_TRUE(outcome.resolved());
    const auto stored = f.settings();
    // The 99 asked for is brought down to 24, and the answer has to show the 24 as well, or the
    // page would display a size that is not in use.
    EXPECT_EQ(stored.status.textSize, 24u);
    EXPECT_TRUE(stored.status.showFps) << "the other keys of the section are kept";
    EXPECT_EQ(outcome.answer->value["status"]["textSize"], 24);
    EXPECT_EQ(outcome.answer->value["status"]["showFps"], true);
}

// The audio part is passed over without failing the update: gap, sent in the same partial, is
// still stored.
TEST(SettingsUpdate, TheAudioSectionIsLeftToTheAudioCommands) {
    ShellFixture f;
    invoke(f, "settings_update", R"({"partial": {"audio": {"enabled": true}, "gap": 4}})");
    EXPECT_FALSE(f.settings().audio.enabled);
    EXPECT_DOUBLE_EQ(f.settings().gap, 4.0);
}

TEST(SettingsUpdate, AnUndefinedKeyIsKeptInTheAnswerTheSnapshotAndTheFile) {
    ShellFixture f;
    const auto outcome = invoke(f, "settings_update", R"({"partial": {"note": {"a": [1, 2.5]}}})");
    ASSERT_TRUE(outcome.resolved());
    const auto note = nlohmann::json::parse(R"({"a": [1, 2.5]})");
    EXPECT_EQ(outcome.answer->value["note"], note);
    EXPECT_EQ(f.app->last("state:changed").payload["settings"]["note"], note);
    // One step of the full 400ms makes the save due, so the file can be checked for the undefined
    // key too.
    pass_bridge_clock(f, 400ms);
    ASSERT_TRUE(f.store_written());
    EXPECT_EQ(f.store_file()["settings"]["note"], note);
}

TEST(SettingsUpdate, StartWithWindowsIsWrittenOnlyWhenItChangesAndBeforeTheSave) {
    {
        // First case: the stored value is already true, so asking for true again must not reach
        // the service.
        core::StoreData data;
        data.settings.launchOnStartup = true;
        ShellFixture f({.data = std::move(data)});
        invoke(f, "settings_update", R"({"partial": {"launchOnStartup": true}})");
        EXPECT_FALSE(contains(f.services->calls, "set_autostart(true)"));
    }
    {
        ShellFixture f;
        // Empty until the service is called, so the comparison with false below fails both when
        // the call never comes and when it comes after the save was marked.
        std::optional<bool> pending_at_call;
        // Samples the save flag at the moment of the call, which is the only point where the order
        // of the two steps shows.
        f.services->on_call = [&](const std::string&) { pending_at_call = f.shell->save_pending.load(); };
        f.services->autostart_error = "could not write the Run entry: 5";
        // Built by hand with a null Responder, because this case reads its results from the shell
        // and the hook and not from an answer.
        CommandRequest request{"settings_update", nlohmann::json::parse(R"({"partial": {"launchOnStartup": true}})"),
                               Responder(nullptr), f.app, f.shell, f.services};
        ASSERT_TRUE(invoke_dispatcher(request));
        EXPECT_EQ(pending_at_call, false);
        // A failed write is only logged; the setting keeps the value asked for.
        EXPECT_TRUE(f.settings().launchOnStartup);
        // The failed write does not hold back the save either.
        EXPECT_TRUE(f.shell->save_pending.load());
    }
}

TEST(SettingsUpdate, MagnifierSourceAndCursorKeysRunTheirServices) {
    struct Case {
        const char* partial;
        bool target_cleared;  // the named source looked up again, and not found
        bool pointer_applied;
    };
    // The second case names a window, and the fixture has none, so the lookup ends with no target.
    // The last has an id of the wrong type, which leaves the target alone.
    const Case cases[] = {
        {R"({"magnifierSourceId": "auto:focused"})", false, false},
        {R"({"magnifierSourceId": "Game", "magnifierSourceName": "Game"})", true, false},
        {R"({"cursor": {"enabled": true}})", false, true},
        {R"({"magnifierSourceId": 5})", false, false},
    };
    for (const auto& c : cases) {
        ShellFixture f;
        *f.shell->magnifier_target.lock() = overlay::WindowHandle{7};
        // The guard that set the target ended with its own statement. Held any longer, it would
        // block the command when that takes the same lock.
        invoke(f, "settings_update", std::string(R"({"partial": )") + c.partial + "}");
        const auto sent = f.sent();
        // Sent in all four cases, including the one whose id is a number.
        EXPECT_NE(std::find(sent.begin(), sent.end(), "SetMagnifier"), sent.end()) << c.partial;
        EXPECT_EQ(!f.shell->magnifier_target.lock()->has_value(), c.target_cleared) << c.partial;
        EXPECT_EQ(!f.pointer->applied.empty(), c.pointer_applied) << c.partial;
    }
    // Applied even when the merge did not read, as the pointer may need putting back.
    ShellFixture f;
    invoke(f, "settings_update", R"({"partial": {"cursor": {"enabled": true}}})");
    // A null cursor does not read, so the stored design stays the enabled one from the first call.
    // The pointer step then finds nothing to change.
    invoke(f, "settings_update", R"({"partial": {"cursor": null}})");
    EXPECT_EQ(f.pointer->restores, 0) << "still on: nothing to put back";
    EXPECT_EQ(f.pointer->applied.size(), 1u) << "the same design is not applied again";
}

// The page asked for true and is told false, so the answer has to be built after the pointer was
// tried, not from the merged settings alone.
TEST(SettingsUpdate, TheAnswerShowsAPointerThatFailedToApply) {
    ShellFixture f;
    f.pointer->apply_error = "SetSystemCursor: denied";
    const auto outcome = invoke(f, "settings_update", R"({"partial": {"cursor": {"enabled": true}}})");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value["cursor"]["enabled"], false);
}

TEST(OverlayCommands, ToggleAndSetVisibleWriteAtOnceAndPublish) {
    ShellFixture f;
    auto outcome = invoke(f, "overlay_toggle");
    EXPECT_EQ(outcome.answer->value, true);
    // No clock step comes before this check: unlike settings_update, the overlay commands do not
    // wait for the debounce.
    ASSERT_TRUE(f.store_written());
    EXPECT_EQ(f.store_file()["settings"]["overlayVisible"], true);
    EXPECT_EQ(f.app->count("state:changed"), 1u);

    // The same command flips the value back, and the counts show one event for each call.
    outcome = invoke(f, "overlay_toggle");
    EXPECT_EQ(outcome.answer->value, false);
    EXPECT_EQ(f.store_file()["settings"]["overlayVisible"], false);
    EXPECT_EQ(f.app->count("state:changed"), 2u);

    outcome = invoke(f, "overlay_set_visible", R"({"visible": true})");
    EXPECT_EQ(outcome.answer->value, true);
    EXPECT_EQ(f.store_file()["settings"]["overlayVisible"], true);
    EXPECT_EQ(f.app->count("state:changed"), 3u);
    EXPECT_FALSE(f.tray->checks.empty());
    EXPECT_TRUE(f.tray->checks.back().crosshair);
}

TEST(StateGet, AnswersTheSnapshotAndChangesNothing) {
    ShellFixture f;
    const auto outcome = invoke(f, "state_get");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value["settings"], core::settings_to_json_value(core::default_settings()));
    EXPECT_TRUE(outcome.answer->value.contains("statusMetrics"));
    EXPECT_TRUE(f.sent().empty());
    EXPECT_TRUE(f.app->emitted.empty());
}

// Each profile's key, in order: a page reloading the state holds the texts
// that later frames name by key.
TEST(StateGet, ListsEachProfilesKeyInOrder) {
    ShellFixture f({.data = testing::three_profiles()});
    const auto outcome = invoke(f, "state_get");
    ASSERT_TRUE(outcome.resolved());
    const auto& profiles = outcome.answer->value["profiles"];
    const auto& keys = outcome.answer->value["profileKeys"];
    // Checked first because size() also answers for JSON that is no array: 0 for null and 1 for a
    // plain value.
    ASSERT_TRUE(keys.is_array());
    ASSERT_EQ(profiles.size(), 3u);
    ASSERT_EQ(keys.size(), profiles.size());
    // Only the part up to the "@" is pinned: a profile with the id "a" needs a key that begins
    // "a@", whatever follows.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(keys[i].get<std::string>().starts_with(profiles[i]["id"].get<std::string>() + "@")) << keys[i];
}

TEST(MagnifierSources, OneEntryPerWindowAfterTheSourceIsResolvedAgain) {
    ShellFixture f;
    EXPECT_EQ(invoke(f, "magnifier_list_sources").answer->value, nlohmann::json::array());
    f.services->windows = {{"Game", 11}, {"notes", 12}};
    // The first listing was recorded as well; without this the check for a single call below would
    // count both.
    f.services->calls.clear();
    const auto outcome = invoke(f, "magnifier_list_sources");
    // The window's name serves as its id, and the 11 and 12 do not appear in the answer.
    EXPECT_EQ(outcome.answer->value, nlohmann::json::parse(R"([{"id": "Game", "kind": "window", "name": "Game"},
                                                               {"id": "notes", "kind": "window", "name": "notes"}])"));
    EXPECT_EQ(f.services->calls, (Names{"list_capture_sources"}));
    EXPECT_TRUE(f.sent().empty()) << "the refreshed target goes with the next magnifier push";
}

}  // namespace
}  // namespace state_commands_test
}  // namespace pexlor::desktop
