/*
 * Tests how the shell's state is published: as a snapshot in text or value form, as events to the
 * window, as a push to the status panel and as sounds for switches that changed. A test changes
 * the store, calls notify_state_changed and reads the fixture's journal, where sounds come first,
 * then SetStatus, then the event. Switch sounds depend on the last recorded state, so most tests
 * call record_switch_baseline before their first change. Other tests cover snapshot numbers and
 * keys, locks left broken by a failed holder, and two threads publishing at once.
 */
#include "desktop/shell/publication.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/store/record_value.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace publication_test {
namespace {

using testing::dump_numbered_as;
using testing::ShellFixture;
using testing::solid_profile;

// Throws while the guard is held, so the lock is let go during unwinding, which is what marks it
// broken. The guard needs a name: an unnamed one would be gone before the throw. The exception
// ends here, and just the broken lock is left for the test.
template <typename T>
void break_lock(Guarded<T>& guarded) {
    try {
        auto held = guarded.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

std::vector<std::string> emitted_events(ShellFixture& fixture) {
    std::vector<std::string> events;
    for (const auto& emission : fixture.journal->emissions()) events.push_back(emission.event);
    return events;
}

// Without the app the sound, the record and the panel push still happen, while both the state
// event and the notice are dropped. The notice "lost" does not turn up later either: once the app
// is set, the journal holds only the new one.
TEST(Publication, NothingReachesTheWindowBeforeAppIsSet) {
    ShellFixture fixture({.app_set = false});
    record_switch_baseline(*fixture.shell);
    fixture.shell->store.lock()->data.settings.overlayVisible = true;
    notify_state_changed(*fixture.shell);
    emit_notice(*fixture.shell, "lost");
    // Sounded, recorded and pushed all the same.
    EXPECT_EQ(fixture.journal->take(), (std::vector<std::string>{"sound on", "SetStatus"}));
    EXPECT_TRUE(fixture.shell->switch_feedback.lock()->value().crosshair);

    fixture.set_app();
    // No sound this time, since the first publication already recorded the crosshair as on.
    notify_state_changed(*fixture.shell);
    emit_notice(*fixture.shell, "Something went wrong.");
    EXPECT_EQ(fixture.journal->take(), (std::vector<std::string>{"SetStatus", "emit state:changed", "emit notice"}));
    // take() has emptied the list of steps, but the emissions are kept apart from it and can still
    // be read with their payloads.
    const auto emissions = fixture.journal->emissions();
    EXPECT_EQ(emissions.back().payload, (nlohmann::json{{"message", "Something went wrong."}}));
}

TEST(Publication, NoSnapshotIsSentWhileNoPageListens) {
    ShellFixture fixture;
    // The app is set but no page listens, which is a different case from having no app at all:
    // here it is the snapshot event that is left out.
    fixture.set_app(false);
    record_switch_baseline(*fixture.shell);
    fixture.shell->store.lock()->data.settings.overlayVisible = true;
    notify_state_changed(*fixture.shell);
    // The switch still sounds and the panel is pushed; only the page's copy is skipped.
    EXPECT_EQ(fixture.journal->take(), (std::vector<std::string>{"sound on", "SetStatus"}));
}

TEST(Publication, SnapshotKeysInByteOrderAndTheirValues) {
    core::StoreData data;
    data.profiles = {solid_profile("a", "A")};
    data.binds = {core::default_bind()};
    ShellFixture fixture({.data = data});
    fixture.pointer->active = true;
    fixture.shell->magnifier_active.store(true);
    *fixture.shell->cursor_error.lock() = "The cursor has no pixels.";
    fixture.shell->status_metrics.lock()->fps = 59.9f;
    fixture.shell->audio.status->lock()->sampleRate = 48000;

    const std::string text = state_snapshot_text(*fixture.shell);
    // ordered_json keeps the members as they stand in the text. Plain json sorts its keys, so it
    // would pass this check whatever order was written.
    const auto in_text_order = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& member : in_text_order.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"activeProfileId", "audio", "audioStatus", "binds", "cursorActive",
                                              "cursorError", "dynamicInputAvailable", "magnifierActive", "profiles",
                                              "settings", "snapshotNumber", "snapshotRun", "statusMetrics"}));

    const auto snapshot = nlohmann::json::parse(text);
    EXPECT_EQ(snapshot["activeProfileId"], nullptr);
    EXPECT_EQ(snapshot["audio"], snapshot["settings"]["audio"]);
    EXPECT_EQ(snapshot["audioStatus"]["sampleRate"], 48000);
    EXPECT_EQ(snapshot["binds"], nlohmann::json::array({core::serialize_bind(core::default_bind())}));
    EXPECT_EQ(snapshot["cursorActive"], true);
    EXPECT_EQ(snapshot["cursorError"], "The cursor has no pixels.");
    EXPECT_EQ(snapshot["dynamicInputAvailable"], true);
    EXPECT_EQ(snapshot["magnifierActive"], true);
    EXPECT_EQ(snapshot["profiles"], nlohmann::json::array({core::serialize_profile(data.profiles[0])}));
    // 59.9 has no exact binary form, and the float nearest to it is not the double nearest to it.
    // The expected value must take the same path through float, or the two would differ in the
    // later digits.
    EXPECT_EQ(snapshot["statusMetrics"]["fps"], static_cast<double>(59.9f));
    // Every snapshot made, as text or as value, counts on from the last.
    const auto number = snapshot["snapshotNumber"].get<std::uint64_t>();
    EXPECT_EQ(state_snapshot(*fixture.shell)["snapshotNumber"], number + 1);
    EXPECT_EQ(nlohmann::json::parse(state_snapshot_text(*fixture.shell))["snapshotNumber"], number + 2);
}

// A settings window outlives the program: what it holds from one run must
// not be named by the next, whose counts start again. Two runs over one
// store, the second after the first renamed a profile: no key names two
// texts, and no key of one run is a key of the other.
TEST(Publication, TwoRunsOverOneStoreNeverShareAKey) {
    core::StoreData data;
    data.profiles = {solid_profile("a", "first"), solid_profile("b", "other")};
    // Shared by both runs, so a key used again in the second run is held against the text it named
    // in the first.
    std::map<std::string, std::string> text_of;
    std::vector<std::set<std::string>> keys_of_run;
    std::set<std::string> runs;
    auto read_keys = [&](Shell& shell, std::set<std::string>& keys) {
        for (const auto& profile : state_snapshot_parts(shell).profiles) {
            const auto text = profile.text.joined();
            // emplace leaves an existing entry as it is, so on a repeated key this compares the
            // new text with the first one seen under it.
            const auto [at, fresh] = text_of.emplace(profile.key, text);
            EXPECT_EQ(at->second, text) << profile.key << " names two texts";
            keys.insert(profile.key);
        }
    };
    // The first run goes from "first" to "second", and the second starts at "second" and goes to
    // "third". Both runs therefore publish the texts of "second" and of the untouched "b", and
    // even these equal texts must get different keys.
    for (const char* name : {"second", "third"}) {
        ShellFixture run({.data = data});
        runs.insert(run.shell->run);
        auto& keys = keys_of_run.emplace_back();
        read_keys(*run.shell, keys);
        run.shell->store.lock()->data.profiles.edit()[0].name = name;
        read_keys(*run.shell, keys);
        EXPECT_EQ(state_snapshot(*run.shell)["snapshotRun"], run.shell->run);
        // Copied out before the fixture goes away at the end of the round, to be the store the
        // next run starts from.
        data = run.shell->store.lock()->data;
    }
    EXPECT_EQ(runs.size(), 2u);
    std::vector<std::string> shared;
    // set_intersection needs sorted input, which std::set gives.
    std::ranges::set_intersection(keys_of_run[0], keys_of_run[1], std::back_inserter(shared));
    EXPECT_EQ(shared, std::vector<std::string>{});
}

// An empty library has to come out as an empty array, not as null or a missing key, and in the
// same way in the text and the value.
TEST(Publication, EmptyLibrary) {
    ShellFixture fixture;
    const auto snapshot = state_snapshot(*fixture.shell);
    EXPECT_EQ(snapshot["profiles"], nlohmann::json::array());
    EXPECT_EQ(snapshot["activeProfileId"], nullptr);
    EXPECT_EQ(snapshot["cursorActive"], false);
    const std::string text = state_snapshot_text(*fixture.shell);
    EXPECT_EQ(text, dump_numbered_as(snapshot, text));
}

// Each side value is first set to something other than its default, so that falling back shows. A
// snapshot is still made with these four locks broken: the audio status and its apo part return to
// their defaults, and the fps and the cursor error become null.
TEST(Publication, BrokenSideLocksGiveTheirDefaults) {
    ShellFixture fixture;
    fixture.shell->apo_status.lock()->installed = true;
    fixture.shell->status_metrics.lock()->fps = 60.0f;
    *fixture.shell->cursor_error.lock() = "old failure";
    fixture.shell->audio.status->lock()->running = true;
    const auto before = state_snapshot(*fixture.shell);

    break_lock(fixture.shell->apo_status);
    break_lock(fixture.shell->status_metrics);
    break_lock(fixture.shell->cursor_error);
    break_lock(*fixture.shell->audio.status);
    const auto after = state_snapshot(*fixture.shell);

    EXPECT_EQ(before["audioStatus"]["apo"]["installed"], true);
    EXPECT_EQ(after["audioStatus"], audio_status_json({}, {}));
    EXPECT_EQ(before["statusMetrics"]["fps"], 60.0);
    EXPECT_EQ(after["statusMetrics"]["fps"], nullptr);
    EXPECT_EQ(before["cursorError"], "old failure");
    EXPECT_EQ(after["cursorError"], nullptr);
    const std::string text = state_snapshot_text(*fixture.shell);
    EXPECT_EQ(text, dump_numbered_as(after, text));
}

TEST(PublicationDeathTest, ABrokenStoreLockIsFatal) {
    // The threadsafe style starts the test program anew for the dying child and runs this test
    // from its beginning, so the child breaks its own lock before it reaches the statement that
    // must end it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ShellFixture fixture;
    break_lock(fixture.shell->store);
    EXPECT_DEATH(state_snapshot(*fixture.shell), "the store lock was left broken");
}

TEST(SwitchFeedback, SoundsOnlyChangesSinceTheLastRecord) {
    struct Step {
        std::function<void(core::Settings&)> change;
        std::vector<std::string> want_sounds;
    };
    struct Case {
        const char* name;
        bool baseline;
        std::vector<Step> steps;
    };
    // Wraps a lambda as the std::function a Step holds, which keeps the nested braces of the table
    // readable.
    const auto set = [](auto change) { return std::function<void(core::Settings&)>(change); };
    // Switches are recorded even while sounds are off, which is why turning sounds on again plays
    // nothing for what changed meanwhile. In the last case status.enabled is set to the value it
    // already had, so two sounds come and not three. Its second step turns the cursor off before
    // the audio overlay on, yet "sound on" comes first: the order is that of the switch table, not
    // of the changes.
    const Case cases[] = {
        {"the baseline plays nothing", true, {{set([](core::Settings&) {}), {}}}},
        {"no baseline: the first publication only records",
         false,
         {{set([](core::Settings& s) { s.overlayVisible = true; }), {}},
          {set([](core::Settings& s) { s.overlayVisible = false; }), {"sound off"}}}},
        {"sounds off, then on: nothing replays",
         true,
         {{set([](core::Settings& s) { s.soundEnabled = false; s.overlayVisible = true; }), {}},
          {set([](core::Settings& s) { s.overlayVisible = false; }), {}},
          {set([](core::Settings& s) { s.soundEnabled = true; }), {}}}},
        {"two switches: in table order, each its own clip",
         true,
         {{set([](core::Settings& s) { s.overlayVisible = true; s.cursor.enabled = true; s.status.enabled = false; }),
           {"sound on", "sound on"}},
          {set([](core::Settings& s) { s.cursor.enabled = false; s.audio.overlayEnabled = true; }),
           {"sound on", "sound off"}}}},
    };
    for (const Case& c : cases) {
        ShellFixture fixture;
        fixture.set_app();
        if (c.baseline) record_switch_baseline(*fixture.shell);
        for (const Step& step : c.steps) {
            step.change(fixture.shell->store.lock()->data.settings);
            notify_state_changed(*fixture.shell);
            std::vector<std::string> want = step.want_sounds;
            // Every publication ends with these two, also when no switch changed; the sounds have
            // to come before them.
            want.insert(want.end(), {"SetStatus", "emit state:changed"});
            EXPECT_EQ(fixture.journal->take(), want) << c.name;
        }
    }
}

TEST(SwitchFeedback, EachSoundIsLogged) {
    ShellFixture fixture;
    record_switch_baseline(*fixture.shell);
    system::testing::LogCapture log("pexlor_desktop::sound");
    {
        // The block drops the guard before notify_state_changed reads the same store. Both
        // switches change before one publication, which gives two log lines, one per switch.
        auto store = fixture.shell->store.lock();
        store->data.settings.overlayVisible = true;
        store->data.settings.status.enabled = true;
    }
    notify_state_changed(*fixture.shell);
    fixture.shell->store.lock()->data.settings.overlayVisible = false;
    notify_state_changed(*fixture.shell);
    EXPECT_EQ(log.text(), "debug switch feedback: on\ndebug switch feedback: on\ndebug switch feedback: off\n");
}

// Each thread raises its own setting from 1 to 300 and publishes after every step. If taking a
// snapshot and sending it could be split by the other thread, an older snapshot could arrive last
// and one of the values would fall.
TEST(Publication, ConcurrentPublicationsArriveInSnapshotOrder) {
    core::StoreData data;
    data.profiles = {solid_profile("a", "A"), solid_profile("b", "B")};
    ShellFixture fixture({.data = data});
    fixture.set_app();
    record_switch_baseline(*fixture.shell);
    constexpr int kChanges = 300;
    const auto publisher = [&](double core::Settings::*field) {
        for (int i = 1; i <= kChanges; ++i) {
            // The store is free again before the publication, so the other thread may publish this
            // value first. The same number can then arrive twice, which is why the check below
            // uses >= and not >.
            fixture.shell->store.lock()->data.settings.*field = i;
            notify_state_changed(*fixture.shell);
        }
    };
    std::thread main_thread(publisher, &core::Settings::thickness);
    std::thread bridge_thread(publisher, &core::Settings::gap);
    main_thread.join();
    bridge_thread.join();

    double thickness = 0;
    double gap = 0;
    bool in_order = true;
    for (const auto& emission : fixture.journal->emissions()) {
        const auto& settings = emission.payload.at("settings");
        // Once false it stays false, so a break in the order is reported once and not for each of
        // the 600 emissions.
        in_order = in_order && settings.at("thickness") >= thickness && settings.at("gap") >= gap;
        thickness = settings.at("thickness");
        gap = settings.at("gap");
    }
    EXPECT_TRUE(in_order) << "an older snapshot reached the window after a newer one";
    // No publication may be merged or dropped: 2 x 300 changes make 600 events. The last of them
    // must carry 300 for both settings, because each thread publishes after its final change.
    EXPECT_EQ(emitted_events(fixture).size(), 2u * kChanges);
    EXPECT_EQ(thickness, kChanges);
    EXPECT_EQ(gap, kChanges);
}

}  // namespace
}  // namespace publication_test
}  // namespace pexlor::desktop
