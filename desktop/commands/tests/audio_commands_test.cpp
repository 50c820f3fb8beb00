/*
 * Runs the audio commands by name against a fixture shell and checks everything they leave behind:
 * the answer, the stored settings, the store file, the overlay commands, the page events, the
 * capture threads and Equalizer APO's config.txt. AudioShell sets up what the shell remembers
 * about Equalizer APO separately from what a new detection would find, so a test can tell which of
 * the two a command relied on. Updates take either a quick path, which sends one overlay command
 * and saves later, or a slow path, which saves and publishes at once. The tables state which path
 * each change must take.
 */
#include "desktop/commands/audio_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/json/reader.hpp"
#include "core/store/audio_settings_value.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/audio/audio_frame_text.hpp"
#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/persistence.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/tests/support/command_driver.hpp"
#include "desktop/tests/support/scripted_loopback.hpp"

namespace pexlor::desktop {
namespace audio_commands_test {
namespace {

using namespace std::chrono_literals;
using testing::invoke;
using testing::ShellFixture;
using Names = std::vector<std::string>;

// Equalizer APO as the Shell's cache holds it before the command, and as a detection finds it.
enum class Apo { missing, usable, unwritable };

// Capture threads that start and then idle until stopped, counted as they are spawned.
audio::CaptureParts counted_capture(std::shared_ptr<std::atomic<int>> spawns) {
    // The clock is shared by the source and the capture loop, and both lambdas hold shared
    // pointers, so the parts stay valid for as long as a capture thread uses them.
    auto clock = std::make_shared<audio::testing::VirtualClock>();
    clock->real_sleeps = true;
    return {
        .open_source = [clock] { return audio::testing::ScriptedLoopback::endless_source({}, clock, 5ms); },
        .clock = clock,
        .spawn = [spawns](std::string name, std::size_t stack, std::function<void()> body)
            -> std::expected<system::NamedThread, std::string> {
            // Counted before the thread is made, so the number stands for attempts to start
            // capture. A test that expects 0 therefore proves that no start was even tried.
            ++*spawns;
            return system::NamedThread::spawn(std::move(name), stack, std::move(body));
        },
    };
}

// Equalizer APO lives in a scratch folder (config.txt empty); the fake
// registry names it only when a detection is to find it.
struct AudioShell {
    // `cached` is what the shell believes when the command begins, and `detected` is what a fresh
    // look finds. With cached usable and detected missing, for example, a command that trusts the
    // cache and one that looks again give different results.
    explicit AudioShell(core::AudioSettings audio = {}, Apo cached = Apo::missing, Apo detected = Apo::missing)
        : f({.data = with_audio(std::move(audio)), .capture = counted_capture(spawns)}) {
        install = f.folder.file("EqualizerAPO");
        std::filesystem::create_directories(core::platform::native_path(install) / "config");
        std::ofstream(core::platform::native_path(install) / "EqualizerAPO64.dll") << "dll";
        std::ofstream(core::platform::native_path(install) / "config" / "config.txt") << "";
        // This second fake registry serves just to produce the cached status. Using f.apo for it
        // would leave traces there that detected_since_start would take for a detection made by
        // the command.
        testing::FakeApo there;
        there.install_at(install);
        ApoStatus status;
        if (cached != Apo::missing) status = audio::detect_apo(there.ports());
        // An unwritable installation is a normal detection with one flag turned off, so the rest
        // of the status stays as detect_apo filled it in.
        if (cached == Apo::unwritable) status.writable = false;
        *f.shell->apo_status.lock() = std::move(status);
        // For any other value of `detected` the registry stays without an entry, and a detection
        // finds nothing even though the files exist on disk.
        if (detected == Apo::usable) f.apo.install_at(install);
    }
    static core::StoreData with_audio(core::AudioSettings audio) {
        core::StoreData data;
        data.settings.audio = std::move(audio);
        return data;
    }
    core::AudioSettings audio() { return f.settings().audio; }
    std::optional<std::string> apo_error() { return f.shell->apo_status.lock()->error; }
    // Equalizer APO's config.txt includes our file.
    bool included() {
        return core::testing::read_text((core::platform::native_path(install) / "config" / "config.txt").string())
                   .find(audio::kIncludeBlock) != std::string::npos;
    }
    // The shell's fake registry records the keys that are opened, so an entry means that a
    // detection has run on it.
    bool detected_since_start() { return !f.apo.registry->opened.empty(); }

    // Must stay above f: members are initialised in the order they are declared, and the
    // initialiser of f hands this counter to counted_capture.
    std::shared_ptr<std::atomic<int>> spawns = std::make_shared<std::atomic<int>>(0);
    ShellFixture f;
    std::string install;
};

// Settings with the equalizer switched on, for the rows where a command meets a stored state that
// Equalizer APO may no longer support.
core::AudioSettings stored_enabled() {
    core::AudioSettings audio;
    audio.enabled = true;
    return audio;
}

// Each row is one update on a fresh shell, checked for its path and for all its effects. The
// equalizer stays enabled only with a usable Equalizer APO; otherwise the answer itself says
// enabled is false.
TEST(AudioUpdate, EachKindOfChangeTakesItsPathAndEqualizerApoIsOnlyKeptOnWhenUsable) {
    struct Case {
        std::string label;
        core::AudioSettings stored;
        Apo cached;
        Apo detected;
        std::string partial;
        // True when the update may skip publishing. A row is quick when it changes nothing but the
        // radar's size, place or colours and the equalizer is not forced off along the way.
        bool quick;
        std::optional<std::string> error;  // Equalizer APO's status after the command
        bool included;                     // config.txt includes our file
        nlohmann::json expected;           // keys of the answer
        // In this table just the row that turns the radar on sets it. Enabling the equalizer
        // starts no capture thread.
        bool capture_started = false;
    };
    const std::string off_message(kApoUnusableMessage);
    const auto none = std::nullopt;
    // Values out of range are pulled to the limit: a size of 500 becomes 400 and a position of 2
    // becomes 1. A gains list of the wrong length is not padded: [3, 4] ends as ten zeros, not as
    // 3, 4 and eight zeros. In the quick row with a usable cache, config.txt stays without our
    // file although enabled is true, because the quick path does not touch that file.
    const std::vector<Case> cases = {
        {"size clamped, quick", {}, Apo::missing, Apo::missing, R"({"overlaySize": 500})", true, none, false,
         {{"overlaySize", 400.0}}},
        {"placement and colours, quick", {}, Apo::missing, Apo::missing,
         R"({"overlayPosX": 0.3, "overlayPosY": 2, "overlayColor": "#00ff00", "overlayOpacity": 0.5, "overlayAccentColor": "#000000"})",
         true, none, false, {{"overlayPosX", 0.3}, {"overlayPosY", 1.0}, {"overlayColor", "#00ff00"}}},
        {"empty object, slow without apply", {}, Apo::missing, Apo::missing, R"({})", false, none, false, {{"enabled", false}}},
        {"radar on starts capture", {}, Apo::missing, Apo::missing, R"({"overlayEnabled": true})", false, none, false,
         {{"overlayEnabled", true}}, true},
        {"radar key beside another key is slow", {}, Apo::missing, Apo::missing, R"({"overlaySize": 300, "overlayStyle": "bars"})",
         false, none, false, {{"overlaySize", 300.0}, {"overlayStyle", "bars"}}},
        {"unknown key kept", {}, Apo::missing, Apo::missing, R"({"myKey": [1]})", false, none, false, {{"myKey", {1}}}},
        // Turning it on looks afresh, whatever the cache says.
        {"enable, Equalizer APO missing", {}, Apo::usable, Apo::missing, R"({"enabled": true})", false, off_message, false,
         {{"enabled", false}}},
        {"enable, Equalizer APO usable", {}, Apo::missing, Apo::usable, R"({"enabled": true})", false, none, true,
         {{"enabled", true}}},
        {"disable", stored_enabled(), Apo::usable, Apo::usable, R"({"enabled": false})", false, none, false,
         {{"enabled", false}}},
        {"profile with a usable cache", {}, Apo::usable, Apo::usable, R"({"profile": "combat"})", false, none, false,
         {{"profile", "combat"}}},
        {"gains replaced whole, then normalised", {}, Apo::usable, Apo::usable, R"({"customGains": [3, 4]})", false, none,
         false, {{"customGains", std::vector<int>(10, 0)}}},
        // Forced off by the cache: the page and Equalizer APO must hear of it, so the quick path is left;
        // the removal's own refresh then finds Equalizer APO as it is.
        {"stored on, unwritable, radar-only", stored_enabled(), Apo::unwritable, Apo::usable, R"({"overlayPosX": 0.3})", false,
         none, false, {{"enabled", false}, {"overlayPosX", 0.3}}},
        {"stored on, usable, radar-only", stored_enabled(), Apo::usable, Apo::usable, R"({"overlayPosX": 0.3})", true, none,
         false, {{"enabled", true}, {"overlayPosX", 0.3}}},
        {"stored on, missing, empty object", stored_enabled(), Apo::missing, Apo::missing, R"({})", false, off_message, false,
         {{"enabled", false}}},
    };
    for (const auto& c : cases) {
        AudioShell s(c.stored, c.cached, c.detected);
        const auto outcome = invoke(s.f, "audio_update", R"({"partial": )" + c.partial + "}");
        ASSERT_TRUE(outcome.resolved()) << c.label;
        const auto& answer = outcome.answer->value;
        // A refused update also resolves, with an object holding "error", so resolved() alone does
        // not show that the update was taken.
        ASSERT_FALSE(answer.contains("error")) << c.label << " " << answer;
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(answer[key], value) << c.label << " " << key;
        // The row lists just the keys it is about; this compares the whole answer with the
        // settings the shell now holds.
        EXPECT_EQ(answer, core::serialize_audio_settings(s.audio())) << c.label;
        EXPECT_EQ(s.included(), c.included) << c.label;
        if (c.quick) {
            // The quick path tells the overlay and nobody else. The page gets no event, and the
            // store file is left alone with a save marked as pending.
            EXPECT_EQ(s.f.sent(), Names{"SetAudio"}) << c.label;
            EXPECT_TRUE(s.f.app->emitted.empty()) << c.label;
            EXPECT_FALSE(s.f.store_written()) << c.label;
            EXPECT_TRUE(s.f.shell->save_pending.load()) << c.label;
            // Moves the fixture's clock instead of waiting. After 400 ms the pending save is due,
            // and persist_if_due writes it in this thread.
            s.f.clock->time += 400ms;
            persist_if_due(*s.f.shell, s.f.clock->now());
            ASSERT_TRUE(s.f.store_written()) << c.label;
        } else {
            // The order counts here: hotkeys, then audio, then status. The page event carries the
            // same audio object as the answer, so the page cannot see two versions.
            EXPECT_THAT(s.f.sent(), ::testing::ElementsAre("SetHotkeys", "SetAudio", "SetStatus")) << c.label;
            EXPECT_EQ(s.f.app->event_names(), Names{"state:changed"}) << c.label;
            EXPECT_EQ(s.f.app->last("state:changed").payload["audio"], answer) << c.label;
            ASSERT_TRUE(s.f.store_written()) << c.label;
            EXPECT_FALSE(s.f.shell->save_pending.load()) << c.label;
        }
        // Both paths end with the same file content; they differ in when it is written.
        EXPECT_EQ(s.f.store_file()["settings"]["audio"], answer) << c.label;
        EXPECT_EQ(s.spawns->load(), c.capture_started ? 1 : 0) << c.label;
        EXPECT_EQ(s.apo_error(), c.error) << c.label;
    }
}

// A refused update must be all or nothing: a good key beside a bad one is not applied either.
// Wrong shapes resolve with an error text, and only a missing "partial" rejects the call. An
// explicit null counts as present and gets the error text.
TEST(AudioUpdate, WhatIsNoObjectOrDoesNotReadBackChangesNothing) {
    struct Case {
        std::string arguments;
        std::string error;  // empty: rejected
        // Set for the row that asks for enabled together with a bad size. The detection comes
        // before the settings are read back, so it has already happened when the update is
        // refused.
        bool detects = false;
    };
    const Case cases[] = {
        {R"({"partial": [1]})", "Audio update must be an object."},
        {R"({"partial": "overlaySize"})", "Audio update must be an object."},
        {R"({"partial": null})", "Audio update must be an object."},
        {R"({"partial": 5})", "Audio update must be an object."},
        {R"({"partial": {"overlaySize": "big"}})", "Invalid audio settings."},
        {R"({"partial": {"overlaySlices": -1}})", "Invalid audio settings."},
        {R"({"partial": {"enabled": "yes"}})", "Invalid audio settings."},
        // The refresh the update asked for has happened; nothing else.
        {R"({"partial": {"enabled": true, "overlaySize": "big"}})", "Invalid audio settings.", true},
        {R"({})", ""},
    };
    for (const auto& c : cases) {
        core::AudioSettings stored;
        // A size other than the default makes an unwanted reset visible as well as an unwanted
        // change.
        stored.overlaySize = 250;
        // Equalizer APO can be found here, so an update that slipped through with enabled set
        // would show up in config.txt.
        AudioShell s(stored, Apo::missing, Apo::usable);
        const auto outcome = invoke(s.f, "audio_update", c.arguments);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.rejected()) << c.arguments;
        } else {
            ASSERT_TRUE(outcome.resolved()) << c.arguments;
            EXPECT_EQ(outcome.answer->value, (nlohmann::json{{"error", c.error}})) << c.arguments;
        }
        EXPECT_EQ(s.detected_since_start(), c.detects) << c.arguments;
        EXPECT_FALSE(s.included()) << c.arguments;
        EXPECT_EQ(s.audio().overlaySize, 250.0) << c.arguments;
        EXPECT_FALSE(s.f.store_written()) << c.arguments;
        EXPECT_FALSE(s.f.shell->save_pending.load()) << c.arguments;
        EXPECT_TRUE(s.f.sent().empty()) << c.arguments;
        EXPECT_TRUE(s.f.app->emitted.empty()) << c.arguments;
    }
}

// The same size change is sent with the radar on and off. While it is on the overlay gets the new
// size of 321; while it is off it gets the default hidden overlay, and the new size stays in the
// settings.
TEST(AudioUpdate, TheQuickPathSendsTheHiddenRadarWhileItIsOff) {
    for (const bool radar_on : {true, false}) {
        core::AudioSettings stored;
        stored.overlayEnabled = radar_on;
        AudioShell s(stored);
        ASSERT_TRUE(invoke(s.f, "audio_update", R"({"partial": {"overlaySize": 321}})").resolved());
        std::optional<overlay::AudioOverlay> sent;
        for (const auto& command : s.f.journal->take_commands())
            if (auto* audio = std::get_if<overlay::command::SetAudio>(&command)) sent = audio->audio;
        ASSERT_TRUE(sent) << radar_on;
        EXPECT_EQ(sent->visible, radar_on);
        if (radar_on) {
            EXPECT_EQ(sent->size, 321.0f);
        } else {
            EXPECT_EQ(*sent, overlay::default_audio_overlay());
        }
    }
}

// Covers the commands that answer with the audio status. They differ in whether they detect
// Equalizer APO again, publish the state, or start capture, and the table has one column for each
// of these.
TEST(AudioStatusCommands, EachAnswersTheStatusAfterItsOwnSteps) {
    struct Case {
        std::string command;
        std::string arguments;
        bool radar_stored;
        bool refreshed;
        bool published;
        bool view_active;
        bool capture_started;
        bool radar_after;
    };
    // Capture is wanted by an open audio view or by the radar. The last row closes the view with
    // the radar on, and one thread starts, since the fixture had not started any before the
    // command.
    const Case cases[] = {
        {"audio_status", "{}", false, false, false, false, false, false},
        {"audio_refresh_status", "{}", false, true, true, false, false, false},
        {"audio_set_overlay", R"({"enabled": true})", false, false, true, false, true, true},
        {"audio_set_overlay", R"({"enabled": false})", true, false, true, false, false, false},
        {"audio_set_view_active", R"({"active": true})", false, true, true, true, true, false},
        {"audio_set_view_active", R"({"active": false})", false, false, true, false, false, false},
        // The radar still wants capture with the page gone.
        {"audio_set_view_active", R"({"active": false})", true, false, true, false, true, true},
    };
    for (const auto& c : cases) {
        const std::string label = c.command + " " + c.arguments + (c.radar_stored ? " (radar on)" : "");
        core::AudioSettings stored;
        stored.overlayEnabled = c.radar_stored;
        // The cache says missing while a detection would succeed, so "installed" is true in the
        // answer exactly when the command looked again.
        AudioShell s(stored, Apo::missing, Apo::usable);
        // Starts from the opposite flag, so the check further down proves that the command changed
        // it.
        if (c.command == "audio_set_view_active") s.f.shell->audio_view_active.store(!c.view_active);
        const auto outcome = invoke(s.f, c.command, c.arguments);
        ASSERT_TRUE(outcome.resolved()) << label;
        // A started capture reports its format from its own thread, maybe after the answer.
        const auto now = collect_audio_status(*s.f.shell);
        EXPECT_EQ(outcome.answer->value["apo"], now["apo"]) << label;
        // Without a capture thread nothing can move between the two readings, so the whole status
        // can be compared.
        if (!c.capture_started) {
            EXPECT_EQ(outcome.answer->value, now) << label;
        }
        EXPECT_EQ(outcome.answer->value["apo"]["installed"], c.refreshed) << label;
        EXPECT_EQ(s.detected_since_start(), c.refreshed) << label;
        EXPECT_EQ(s.f.app->count("state:changed"), c.published ? 1u : 0u) << label;
        if (c.command == "audio_set_view_active") {
            EXPECT_EQ(s.f.shell->audio_view_active.load(), c.view_active) << label;
        }
        if (c.command == "audio_status") {
            EXPECT_TRUE(s.f.sent().empty()) << label;
        }
        EXPECT_EQ(s.spawns->load(), c.capture_started ? 1 : 0) << label;
        EXPECT_EQ(s.audio().overlayEnabled, c.radar_after) << label;
        if (c.command == "audio_set_overlay") {
            EXPECT_EQ(s.f.store_file()["settings"]["audio"]["overlayEnabled"], c.radar_after);
        }
    }
    // The flag must be a real JSON boolean. A missing key, the text "true" and null are all
    // rejected before anything is published or started.
    for (const char* arguments : {R"({})", R"({"enabled": "true"})", R"({"enabled": null})"}) {
        AudioShell s;
        EXPECT_TRUE(invoke(s.f, "audio_set_overlay", arguments).rejected()) << arguments;
        EXPECT_TRUE(invoke(s.f, "audio_set_view_active", arguments).rejected()) << arguments;
        EXPECT_TRUE(s.f.app->emitted.empty());
        EXPECT_EQ(s.spawns->load(), 0);
    }
}

// Reads the latest frame without starting capture. No thread runs here, so the frame planted by
// the test cannot be overwritten before it is read.
TEST(AudioLatestFrame, AnswersTheFrameAsTheFrameEventCarriesIt) {
    AudioShell s;
    const auto initial = invoke(s.f, "audio_latest_frame");
    ASSERT_TRUE(initial.resolved());
    // Before any capture the 128 bands hold -80 and not 0.
    EXPECT_EQ(initial.answer->value["left"], std::vector<double>(128, -80.0));
    EXPECT_EQ(initial.answer->value["seq"], 0);
    EXPECT_EQ(initial.answer->value["running"], false);

    overlay::AudioFrame frame;
    frame.running = true;
    frame.left[0] = 0.3325f;
    // JSON has no infinity or NaN, so both must arrive as null.
    frame.right[127] = std::numeric_limits<float>::infinity();
    frame.direction = std::numeric_limits<float>::quiet_NaN();
    frame.energy = 1e-8f;
    // The largest 64-bit unsigned number. It survives only as an integer, since a double would
    // round it up to 18446744073709551616.
    frame.seq = 18446744073709551615u;
    *s.f.shell->audio.frame->lock() = frame;
    const auto outcome = invoke(s.f, "audio_latest_frame");
    ASSERT_TRUE(outcome.resolved());
    const auto& answer = outcome.answer->value;
    // Ties the answer to the text used for frame events, so a page can read both with the same
    // code.
    EXPECT_EQ(answer, *core::json::parse_value(audio::audio_frame_text(frame)));
    // Single-precision digits, not the float widened to a double.
    EXPECT_EQ(answer["left"][0].dump(), "0.3325");
    EXPECT_TRUE(answer["right"][127].is_null());
    EXPECT_TRUE(answer["direction"].is_null());
    EXPECT_EQ(answer["seq"], 18446744073709551615u);
    EXPECT_EQ(s.spawns->load(), 0);
    EXPECT_TRUE(s.f.app->emitted.empty());
}

}  // namespace
}  // namespace audio_commands_test
}  // namespace pexlor::desktop
