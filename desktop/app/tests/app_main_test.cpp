/*
 * Runs app_main against recording fakes and checks the order of its start-up steps, its log, the
 * store on disk and what it hands to the application. start() bundles the fixture's fakes into a
 * StartupEnvironment; app_main's calls land in the shared journal, and it ends in run_application,
 * which here keeps the registration instead of running a window. The kept registration holds the
 * Shell, so a test can look into it after app_main has returned. Tests set the fakes' answers and
 * the stored file before start(), and those that start several Shells reset the registration in
 * between.
 */
#include "desktop/app/app_main.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/app/tests/app_test_support.hpp"
#include "system/tests/log_capture.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/shell/shell.hpp"
#include "overlay/tests/fake_window_facts.hpp"

namespace pexlor::desktop {
namespace app_main_test {
namespace {

using namespace testing;
using pexlor::system::testing::LogCapture;
using Strings = std::vector<std::string>;

// A start with the store in a scratch APPDATA and the application replaced by a recorder.
class AppMainTest : public ::testing::Test {
protected:
    // ports is already built when this body runs, and one test changes appdata later still, so the
    // tests count on ports reading store_ports at the time of the call.
    AppMainTest() { store_ports.appdata = folder.text(); }

    int start() { return start(startup); }
    // Takes the start-up fake as a parameter so that a test can use a fresh one per case while the
    // journal, services and store folder stay the fixture's.
    int start(StartupServices& with) {
        StartupEnvironment environment{
            .startup = with,
            .services = services,
            .store_ports = ports,
            .run_application = [this](AppRegistration given) {
                journal->record("run application");
                registration = std::move(given);
                // 7 differs from the 0 that app_main gives when it ends before the application, so
                // the exit code alone tells a test whether start-up got this far.
                return 7;
            },
        };
        return app_main(environment);
    }
    std::string store_path() { return core::store_file_path(ports); }
    std::filesystem::path store_file() { return core::platform::native_path(store_path()); }
    void write_store(const std::string& text) {
        std::filesystem::create_directories(store_file().parent_path());
        std::ofstream(store_file(), std::ios::binary) << text;
    }
    std::string read_store() { return core::testing::read_text(store_path()); }

    core::testing::ScratchFolder folder;
    core::testing::FixedPorts store_ports;
    // Declaration order matters here: ports is made from store_ports, and startup and services
    // take the journal, so they must come after what they are built from.
    core::StorePorts ports = store_ports.ports();
    std::shared_ptr<Journal> journal = std::make_shared<Journal>(system::Receiver<overlay::OverlayCommand>());
    FakeStartup startup{journal};
    std::shared_ptr<FakeShellServices> services = journaled_services(journal);
    std::optional<AppRegistration> registration;
    LogCapture log{"pexlor_desktop"};
    LogCapture shell_log{"pexlor_desktop::shell"};
};

TEST_F(AppMainTest, StartsEverythingInItsOrder) {
    EXPECT_EQ(start(), 7) << "the application's exit code";
    // take() empties the journal, and calls_only leaves out overlay commands and tray check
    // updates, which could otherwise stand between the start-up steps. No store exists yet, so the
    // tray starts from the defaults, with all three marks off: 000.
    EXPECT_EQ(calls_only(journal->take()),
              (Strings{"dpi awareness", "single instance", "crash hook", "restore cursor", "autostart off",
                       "spawn overlay", "spawn tray 000", "apo ports", "run application", "instance released"}))
        << "the instance is held until the application has ended";
    EXPECT_NE(log.text().find("info store: " + store_path() + "\n"), std::string::npos) << log.text();
    EXPECT_NE(read_store().find("\"defaultsVersion\": 2"), std::string::npos) << "the migrated store is written at once";

    ASSERT_TRUE(registration.has_value());
    ASSERT_TRUE(registration->shell);
    EXPECT_NE(registration->shell->tray, nullptr);
    EXPECT_EQ(registration->setup.tray, registration->shell->tray);
    EXPECT_FALSE(registration->setup.start_minimized);
    EXPECT_TRUE(registration->shell->switch_feedback.lock()->has_value()) << "the switch baseline is recorded";
    // The probe is a second fake without an install, like startup.apo, so one detection on it
    // opens as many registry keys as one detection during start-up. If that is n, start-up must
    // have opened 3n, whatever n is.
    FakeApo probe;
    (void)audio::detect_apo(probe.ports());
    EXPECT_EQ(startup.apo.registry->opened.size(), 3 * probe.registry->opened.size())
        << "detected before the Shell, then twice by its start-up work";

    // The full re-sync reached the overlay before the pointer was synced.
    std::vector<std::string> commands;
    while (auto command = startup.overlay_commands.try_recv()) commands.emplace_back(overlay_command_name(*command));
    EXPECT_NE(std::ranges::find(commands, "SetAppearance"), commands.end());
    EXPECT_NE(std::ranges::find(commands, "SetHotkeys"), commands.end());
}

TEST_F(AppMainTest, TheTrayStartsWithTheStoredCheckMarks) {
    write_store(R"({"profiles": [], "binds": [], "settings": {"overlayVisible": true, "launchOnStartup": true,
                 "startMinimized": true, "audio": {"overlayEnabled": true}}, "defaultsVersion": 2})");
    start();
    const auto calls = calls_only(journal->take());
    EXPECT_NE(std::ranges::find(calls, "autostart on"), calls.end());
    EXPECT_NE(std::ranges::find(calls, "spawn tray 101"), calls.end());
    ASSERT_TRUE(registration.has_value());
    EXPECT_TRUE(registration->setup.start_minimized);
}

TEST_F(AppMainTest, ASecondInstanceHandsOverAndStartsNothing) {
    // The full journal is compared, without calls_only, so not even an overlay command may appear.
    // The fake gives no guard for already_running, hence no "instance released" entry.
    for (const bool hand_off_works : {true, false}) {
        startup.instance = InstanceStatus::Kind::already_running;
        startup.hand_off_works = hand_off_works;
        // The capture keeps growing over both rounds, so messages are searched in the part added
        // after this length; otherwise the first round's hand-over message would count in the
        // second.
        const auto logged_before = log.text().size();
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(journal->take(), (Strings{"dpi awareness", "single instance", "hand off"}));
        EXPECT_FALSE(std::filesystem::exists(store_file())) << "nothing written";
        const auto said = log.text().substr(logged_before);
        const bool warned = said.find("warning an instance is running but its window could not be found") !=
                            std::string::npos;
        EXPECT_EQ(warned, !hand_off_works) << said;
        const bool told = said.find("info Pexlor is already running: handed over to it") != std::string::npos;
        EXPECT_EQ(told, hand_off_works) << said;
    }
}

TEST_F(AppMainTest, AnUnavailableInstanceCheckRunsOn) {
    // No guard comes with this status either, yet start-up must go through to the application; the
    // 7 shows that it did.
    startup.instance = InstanceStatus::Kind::unavailable;
    EXPECT_EQ(start(), 7);
}

TEST_F(AppMainTest, APointerThatCannotBeRestoredIsLoggedAndStartUpGoesOn) {
    startup.cursor_restore_error = "access denied";
    EXPECT_EQ(start(), 7);
    EXPECT_NE(log.text().find("warning could not restore the previous cursor: access denied\n"), std::string::npos);
}

TEST_F(AppMainTest, WithoutTheOverlayEngineItEndsWithCodeZeroAndReleasesTheInstance) {
    // The failure comes after the guard was taken and before the tray is started, so the release
    // follows "spawn overlay" directly: this early end must let go of the instance too.
    startup.overlay_error = "no windows";
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(calls_only(journal->take()), (Strings{"dpi awareness", "single instance", "crash hook", "restore cursor",
                                                    "autostart off", "spawn overlay", "instance released"}));
    EXPECT_NE(log.text().find("error could not start the overlay engine: no windows\n"), std::string::npos);
    EXPECT_FALSE(registration.has_value());
}

TEST_F(AppMainTest, WithoutATrayTheShellRunsWithNoneAndSaysWhy) {
    startup.tray_error = "no shell";
    EXPECT_EQ(start(), 7);
    EXPECT_NE(log.text().find("error could not start the tray: no shell\n"), std::string::npos);
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->shell->tray, nullptr);
    EXPECT_EQ(registration->setup.tray, nullptr);
}

TEST_F(AppMainTest, AStoreThatCannotBeWrittenAtStartIsLogged) {
    // APPDATA names a file, so the store's folder cannot be made.
    std::ofstream(folder.file("not-a-folder")) << "x";
    store_ports.appdata = folder.file("not-a-folder");
    EXPECT_EQ(start(), 7);
    EXPECT_NE(shell_log.text().find("warning could not save the store: "), std::string::npos) << shell_log.text();
}

TEST_F(AppMainTest, ACorruptStoreIsMovedAsideAndReplacedByTheDefaults) {
    write_store("{ not json");
    EXPECT_EQ(start(), 7);
    EXPECT_NE(log.text().find("warning "), std::string::npos) << "the load warning is logged: " << log.text();
    EXPECT_NE(read_store().find("\"defaultsVersion\": 2"), std::string::npos);
    // The file name goes on after the prefix, so the folder is searched for it instead of one
    // fixed path being tested.
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(store_file().parent_path())) {
        kept = kept || entry.path().filename().string().starts_with("pexlor-store.json.unreadable-");
    }
    EXPECT_TRUE(kept);
}

// A store that loads as it is and needs no migration is left as it was
// (byte for byte: this one has a trailing line the writer would not write);
// one the migration changes is written at start.
TEST_F(AppMainTest, TheStoreIsWrittenAtStartOnlyWhenTheMigrationChangedIt) {
    // The first start finds no store and writes one from the defaults; its text is the baseline
    // both cases are made from.
    start();
    const std::string current = read_store();
    registration.reset();
    const std::string active_key = "\"activeProfileId\": \"";
    const auto active_at = current.find(active_key);
    ASSERT_NE(active_at, std::string::npos) << current;
    std::string dangling = current;
    // Inserts right after the opening quote, so an id x turns into gone-x, which no profile has.
    // The rest of the text stays the same, so a rewrite can be put down to this change.
    dangling.insert(active_at + active_key.size(), "gone-");

    const struct {
        const char* what;
        std::string text;
        bool rewritten;
    } cases[] = {
        {"current", current + "\n\n", false},
        {"active profile missing", dangling, true},
    };
    for (const auto& c : cases) {
        write_store(c.text);
        start();
        EXPECT_EQ(read_store() != c.text, c.rewritten) << c.what;
        EXPECT_NE(log.text().find("info store: " + store_path() + "\n"), std::string::npos) << c.what;
        registration.reset();
    }
}

// The stale include block's removal: pendingRestore follows it, saved only when it changed.
TEST_F(AppMainTest, PendingRestoreIsSavedOnlyWhenItChanges) {
    // pending_after equals removal_fails, and a save is expected just where that differs from
    // pending_before: false to true and true to false are saved, true to true and false to false
    // are not.
    const struct {
        bool pending_before;
        bool removal_fails;
        bool pending_after;
        bool saved;
    } cases[] = {
        {false, true, true, true},
        {true, true, true, false},
        {true, false, false, true},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        write_store(std::string(R"({"profiles": [], "binds": [], "settings": {"audio": {"pendingRestore": )") +
                    (c.pending_before ? "true" : "false") + "}}, \"defaultsVersion\": 2}");
        // An include block without its end cannot be taken out.
        FakeStartup case_startup{journal};
        // The folder made here stays on disk for later cases, but each case has its own
        // FakeStartup, which has no install unless install_at is called on it.
        if (c.removal_fails) {
            const auto install = folder.file("EqualizerAPO");
            std::filesystem::create_directories(core::platform::native_path(install) / "config");
            std::ofstream(core::platform::native_path(install) / "config" / "config.txt", std::ios::binary)
                << audio::kStartMarker << "\n";
            case_startup.apo.install_at(install);
        }
        // The start-up write has happened by now: a file that comes back was saved by this rule.
        LogCapture case_log{"pexlor_desktop::shell"};
        // write_store has put a file there itself, so without this removal the file's existence
        // would prove nothing. The hook runs when start-up asks for its APO ports.
        case_startup.on_apo_ports = [this] { std::filesystem::remove(store_file()); };
        start(case_startup);
        const auto label = ::testing::Message() << "before " << c.pending_before << ", fails " << c.removal_fails;
        EXPECT_EQ(std::filesystem::exists(store_file()), c.saved) << label;
        EXPECT_EQ(registration->shell->store.lock()->data.settings.audio.pendingRestore, c.pending_after) << label;
        // case_log is new in each case, so a warning from an earlier one cannot be mistaken for
        // this one's.
        const bool warned = case_log.text().find("warning could not remove the stale audio config: the Pexlor Audio "
                                                 "include block in config.txt is malformed") != std::string::npos;
        EXPECT_EQ(warned, c.removal_fails) << label;
        registration.reset();
    }
}

// The program's services and the Shell see the one desktop start-up gives:
// a named magnifier source is found at start, and the list names it.
TEST_F(AppMainTest, TheStartUpWindowsReachTheShellAndTheMagnifierServices) {
    auto windows = std::make_shared<overlay::testing::FakeWindowFacts>();
    windows->add({.handle = 0x51, .title = u"Arena"});
    startup.windows = windows;
    write_store(R"({"profiles": [], "binds": [], "settings": {"magnifierSourceId": "Arena",
                   "magnifierSourceName": "Arena"}, "defaultsVersion": 2})");
    // The environment is built here instead of by start() because this test needs a real
    // ProgramServices, given the same window fake that startup hands out.
    auto program_services = std::make_shared<ProgramServices>(startup.window_facts());
    StartupEnvironment environment{
        .startup = startup,
        .services = program_services,
        .store_ports = ports,
        .run_application = [this](AppRegistration given) {
            registration = std::move(given);
            return 0;
        },
    };
    app_main(environment);
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->shell->windows, windows);
    EXPECT_EQ(*registration->shell->magnifier_target.lock(), std::optional<overlay::WindowHandle>(0x51))
        << "resolved at start-up";
    EXPECT_EQ(program_services->capture_sources().list_capture_sources(), (std::vector<CaptureWindow>{{"Arena", 0x51}}));
    EXPECT_TRUE(ProgramServices().capture_sources().list_capture_sources().empty()) << "no desktop, no sources";
}

}  // namespace
}  // namespace app_main_test
}  // namespace pexlor::desktop
