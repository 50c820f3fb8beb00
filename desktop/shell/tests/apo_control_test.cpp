/*
 * Runs apply_audio_config, refresh_apo_status, remove_audio_config, shutdown and the radar toggle
 * on a Shell whose Equalizer APO files and registry are fakes. Each test calls start first, since
 * it makes the Shell and the folder paths, then bends the cached status or config.txt and makes
 * the call. Results are read from the error in the cached status, the registry opens that betray a
 * detection, the pendingRestore flag with its store file, and the bytes of config.txt and
 * pexlor.txt.
 */
#include "desktop/shell/apo_control.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/shell/exit_cleanup.hpp"
#include "desktop/shell/switches.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"
#include "desktop/tests/support/fake_apo.hpp"

namespace pexlor::desktop {
namespace apo_control_test {
namespace {

using audio::join_path;
using testing::FakeApo;
using testing::FileStep;
using pexlor::system::testing::LogCapture;
using testing::ShellFixture;
namespace fs = std::filesystem;

const std::string kBlock(audio::kIncludeBlock);

// Equalizer APO installed in a scratch folder the fake registry names.
class ApoControl : public ::testing::Test {
public:
    FakeApo apo;
    std::optional<ShellFixture> fixture;
    std::string install, config;

    void start(core::AudioSettings audio, bool installed = true) {
        core::StoreData data;
        data.settings.audio = std::move(audio);
        fixture.emplace(testing::ShellOptions{.data = data, .apo = apo.ports()});
        install = join_path(fixture->folder.text(), "EqualizerAPO");
        config = join_path(install, "config");
        fs::create_directories(core::platform::native_path(config));
        if (installed) put(join_path(install, "EqualizerAPO64.dll"), "dll");
        apo.install_at(install);
        set_cached(audio::detect_apo(apo.ports()));
        // The set-up's own writes and detection are dropped from both records, so what a test
        // finds there came from later calls.
        apo.files->take_log();
        apo.registry->opened.clear();
    }
    void set_cached(ApoStatus status) { *fixture->shell->apo_status.lock() = std::move(status); }
    ApoStatus cached() { return *fixture->shell->apo_status.lock(); }
    void put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(apo.files->write(path, bytes)); }
    // An absent file reads as <missing>, which keeps it apart from an empty one: removing the only
    // block leaves config.txt as an empty string, not gone.
    std::string content(const std::string& path) {
        auto bytes = apo.files->read(path);
        return bytes ? *bytes : "<missing>";
    }
    // Every detection opens Equalizer APO's registry key.
    bool detected_since_last_look() { return !std::exchange(apo.registry->opened, {}).empty(); }
    bool pending() { return fixture->shell->store.lock()->data.settings.audio.pendingRestore; }
    // start leaves no store file behind, so its mere existence means a save took place.
    bool store_saved() { return fs::exists(core::platform::native_path(fixture->store_path)); }
};

core::AudioSettings enhancement(bool enabled, std::string profile = "combat") {
    core::AudioSettings audio;
    audio.enabled = enabled;
    audio.profile = std::move(profile);
    return audio;
}

// Each row gives the settings, a preparation run after start, and what apply_audio_config must
// leave behind. Turning on that is refused by the cached status expects no new detection; the
// other rows expect one.
TEST_F(ApoControl, OutcomeTable) {
    const std::string combat =
        "# Pexlor Audio - generated configuration\n# Pexlor Audio - Combat Clarity\nPreamp: -2 dB\n"
        "GraphicEQ: 20 0; 50 0; 100 0; 250 4; 500 1; 1000 0; 2000 5; 4000 2; 8000 0; 16000 0\n";
    struct Case {
        std::string name;
        core::AudioSettings audio;
        std::function<void(ApoControl&)> prepare;
        std::string error;  // {} is the config folder
        bool refreshed;
        bool pending_before, pending_after;
        std::string config_txt = "<missing>";
        std::string own = "<missing>";
    };
    auto invalid = enhancement(true, "custom");
    // Three gains where ten are needed, so the row fails on its curve while the install itself is
    // in order.
    invalid.customGains = {1, 2, 3};
    const Case cases[] = {
        {"on, not installed", enhancement(true),
         [](ApoControl& t) { t.set_cached({.configPath = t.config, .installed = false, .writable = true}); },
         "Equalizer APO is not installed.", false, false, false},
        {"on, not installed, stale block", enhancement(true),
         [](ApoControl& t) {
             // A block left over from an install that is gone is still taken out: the line A
             // followed by the block becomes A alone, and pexlor.txt is reduced to a preamp of 0
             // dB.
             t.put(join_path(t.config, "config.txt"), "A\n" + kBlock);
             t.set_cached({.configPath = t.config, .installed = false, .writable = true});
         },
         "Equalizer APO is not installed.", false, false, false, "A\n", "Preamp: 0 dB\n"},
        {"on, not installed, stale block malformed", enhancement(true),
         [](ApoControl& t) {
             // An opening marker with no end cannot be removed. The file stays as it is and
             // pendingRestore goes from false to true, which keeps the failed removal on record.
             t.put(join_path(t.config, "config.txt"), "# >>> Pexlor Audio\n");
             t.set_cached({.configPath = t.config, .installed = false});
         },
         "Equalizer APO is not installed.", false, false, true, "# >>> Pexlor Audio\n"},
        {"on, not writable", enhancement(true),
         [](ApoControl& t) { t.set_cached({.configPath = t.config, .installed = true, .writable = false}); },
         "The Equalizer APO config folder is not writable. Fix its permissions and retry.", false, true, true},
        {"on, no config folder known", enhancement(true),
         [](ApoControl& t) { t.set_cached({.installed = true, .writable = true}); },
         "The Equalizer APO config folder was not found.", false, false, false},
        {"on, config folder missing", enhancement(true),
         [](ApoControl& t) {
             // The cached status still claims an installed, writable folder after it is deleted,
             // so only a look at the disk can tell.
             t.set_cached({.configPath = t.config, .installed = true, .writable = true});
             fs::remove_all(core::platform::native_path(t.config));
         },
         "The Equalizer APO config folder was not found at {}.", true, false, false},
        {"on, invalid custom curve", invalid, [](ApoControl&) {}, "A custom EQ needs exactly 10 band gains.", true,
         true, true},
        {"on, a write fails", enhancement(true),
         [](ApoControl& t) { t.apo.files->failures.push_back({FileStep::write, "pexlor.txt.4242.tmp", "disk full"}); },
         "could not write " + std::string("{}") + "\\.pexlor.txt.4242.tmp: disk full", true, false, false},
        {"on, success", enhancement(true), [](ApoControl&) {}, "", true, true, false, kBlock, combat},
        {"off, removal fails", enhancement(false),
         [](ApoControl& t) { t.put(join_path(t.config, "config.txt"), "# >>> Pexlor Audio\n"); },
         "the Pexlor Audio include block in config.txt is malformed", true, false, true, "# >>> Pexlor Audio\n"},
        {"off, removal succeeds", enhancement(false),
         [](ApoControl& t) { t.put(join_path(t.config, "config.txt"), "A\n\n" + kBlock); }, "", true, true, false,
         "A\n\n", "Preamp: 0 dB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = c.audio;
        audio.pendingRestore = c.pending_before;
        start(audio);
        c.prepare(*this);
        apo.registry->opened.clear();
        apply_audio_config(*fixture->shell);
        auto error = c.error;
        // The scratch path is known only now, so the first {} of a row's error is filled in here:
        // "not found at {}." ends up naming the real config folder.
        if (const auto at = error.find("{}"); at != std::string::npos) error.replace(at, 2, config);
        EXPECT_EQ(cached().error.value_or(""), error);
        EXPECT_EQ(detected_since_last_look(), c.refreshed);
        EXPECT_EQ(pending(), c.pending_after);
        // With true before and true after, as in the not writable row, no store file may appear;
        // true to false, as in the success row, must write one.
        EXPECT_EQ(store_saved(), c.pending_before != c.pending_after) << "saved only when the flag changed";
        if (fs::exists(core::platform::native_path(config))) {
            EXPECT_EQ(content(join_path(config, "config.txt")), c.config_txt);
            EXPECT_EQ(content(join_path(config, "pexlor.txt")), c.own);
        }
    }
}

// With no folder in the cached status and the enhancement off there is nothing to undo, so the
// call must keep the earlier error and stay silent.
TEST_F(ApoControl, OffWithoutConfigFolderDoesNothing) {
    start(enhancement(false));
    set_cached({.error = "Equalizer APO was not found on this PC."});
    LogCapture log("pexlor_desktop::shell");
    apply_audio_config(*fixture->shell);
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(detected_since_last_look());
    EXPECT_EQ(cached().error, "Equalizer APO was not found on this PC.");
}

TEST_F(ApoControl, FailureIsLoggedAndSecondApplyWritesNothing) {
    start(enhancement(false));
    put(join_path(config, "config.txt"), "# >>> Pexlor Audio\n");
    {
        LogCapture log("pexlor_desktop::shell");
        apply_audio_config(*fixture->shell);
        EXPECT_EQ(log.text(), "warning audio enhancement config: the Pexlor Audio include block in config.txt is malformed\n");
    }
    // A refresh on its own replaces the recorded error with detection's own.
    refresh_apo_status(*fixture->shell);
    EXPECT_EQ(cached().error, std::nullopt);

    fixture->shell->store.lock()->data.settings.audio = enhancement(true);
    put(join_path(config, "config.txt"), "");
    apply_audio_config(*fixture->shell);
    // Throws away the first apply's steps; what the second one logs must then be the folder's
    // write test alone, since both files already hold the right text.
    apo.files->take_log();
    apply_audio_config(*fixture->shell);
    for (const auto& step : apo.files->take_log()) EXPECT_NE(step.find(" .pexlor-write-test"), std::string::npos) << step;
}

// The block is the whole file, so its removal leaves an empty string. The cached status and the
// store must not change, even though the call succeeds.
TEST_F(ApoControl, RemovalUsesTheCachedFolderAndLeavesFlagsAlone) {
    start(enhancement(true));
    put(join_path(config, "config.txt"), kBlock);
    const auto before = cached();
    EXPECT_TRUE(remove_audio_config(*fixture->shell));
    EXPECT_EQ(content(join_path(config, "config.txt")), "");
    EXPECT_EQ(cached(), before);
    EXPECT_FALSE(store_saved());
    set_cached({});
    EXPECT_TRUE(remove_audio_config(*fixture->shell)) << "no config folder: nothing to remove";
}

// Both the pointer restore and the config removal fail, and neither failure may stop the other
// step. The second pass has to give the same commands, warnings and flag, so shutdown can be
// called twice.
TEST_F(ApoControl, ShutdownRunsEveryStepAfterFailuresTwice) {
    core::AudioSettings audio = enhancement(true);
    audio.overlayEnabled = true;
    start(audio);
    put(join_path(config, "config.txt"), "# >>> Pexlor Audio\n");  // cannot be removed
    fixture->shell->audio_view_active.store(true);
    fixture->pointer->restore_error = "denied";
    fixture->journal->take();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        LogCapture log("pexlor_desktop::shell");
        shutdown(*fixture->shell);
        EXPECT_FALSE(fixture->shell->audio_view_active.load());
        const auto commands = fixture->journal->take_commands();
        // The one command hides the radar even though overlayEnabled is still true, so the hiding
        // cannot be taken from the setting.
        ASSERT_EQ(commands.size(), 1u);
        const auto* hidden = std::get_if<overlay::command::SetAudio>(&commands[0]);
        ASSERT_NE(hidden, nullptr);
        EXPECT_FALSE(hidden->audio.visible);
        EXPECT_EQ(fixture->pointer->restores.load(), run);
        // The order of the lines fixes the order of the steps: the pointer first, then the audio
        // config.
        EXPECT_EQ(log.text(),
                  "warning could not restore the default cursor on exit: denied\n"
                  "warning could not remove the audio config on exit: the Pexlor Audio include block in config.txt is malformed\n");
        EXPECT_TRUE(pending());
    }
    // The flag reached the store file; the switches stay as they were.
    const auto saved = nlohmann::json::parse(core::testing::read_text(fixture->store_path));
    EXPECT_TRUE(saved["settings"]["audio"]["pendingRestore"].get<bool>());
    EXPECT_TRUE(saved["settings"]["audio"]["enabled"].get<bool>());
    EXPECT_TRUE(saved["settings"]["audio"]["overlayEnabled"].get<bool>());
}

TEST_F(ApoControl, ShutdownClearsPendingAfterSuccessfulRemoval) {
    auto audio = enhancement(true);
    // Starts true, so a successful removal has something to clear and a save to make; from false,
    // no store file would be expected.
    audio.pendingRestore = true;
    start(audio);
    put(join_path(config, "config.txt"), "A\n" + kBlock);
    shutdown(*fixture->shell);
    EXPECT_EQ(content(join_path(config, "config.txt")), "A\n");
    EXPECT_FALSE(pending());
    EXPECT_TRUE(store_saved());
}

// Memory is checked after both flips, the file only after the second, where it must hold the final
// false.
TEST_F(ApoControl, RadarToggleFlipsAndSaves) {
    start(enhancement(false));
    toggle_switch(*fixture->shell, Switch::radar);
    EXPECT_TRUE(fixture->shell->store.lock()->data.settings.audio.overlayEnabled);
    toggle_switch(*fixture->shell, Switch::radar);
    EXPECT_FALSE(fixture->shell->store.lock()->data.settings.audio.overlayEnabled);
    const auto saved = nlohmann::json::parse(core::testing::read_text(fixture->store_path));
    EXPECT_FALSE(saved["settings"]["audio"]["overlayEnabled"].get<bool>());
}

}  // namespace
}  // namespace apo_control_test
}  // namespace pexlor::desktop
