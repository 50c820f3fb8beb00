// The program's side of an update: the compiled-in updater configuration,
// and the orderly leave around the installer with its way back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/app/app_config.hpp"
#include "desktop/app/run_events.hpp"
#include "desktop/app/tests/app_test_support.hpp"
#include "desktop/app/update_exit.hpp"
#include "desktop/shell/bridge.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/update/installer_start.hpp"
#include "desktop/update/tests/update_fakes.hpp"
#include "desktop/update/updater.hpp"

namespace pexlor::desktop {
namespace update_exit_test {
namespace {

using ::testing::ElementsAre;
using namespace testing;

TEST(UpdateConfiguration, TheCompiledInUpdaterIsUsable) {
    const auto config = app_config();
    const auto& updater = config.plugins.at("updater");
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    const auto endpoint = updater.at("endpoints")[0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://"));
    // The filled address ends in config.version, so the literal here has to move together with the
    // program's version.
    EXPECT_THAT(fill_endpoint(endpoint, config.version), ::testing::EndsWith("/api/update/windows/x86_64/1.1.7"));
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
    EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));

    UpdateJournal journal;
    // Runs the real creation checks on the compiled-in settings, with fakes just for the outside
    // world, so a setting the updater refuses fails in this test.
    const auto made = Updater::create(updater, config.version,
                                      {std::make_shared<FakeHttp>(), std::make_shared<FakeInstaller>(journal),
                                       std::make_shared<FakeExit>(journal)});
    EXPECT_TRUE(made) << made.error();
}

using Note = std::function<void(std::string)>;

// Capture threads that cannot start, each attempt noted.
audio::CaptureParts unstartable_capture(std::shared_ptr<Note> note) {
    // Begins with the system's parts and replaces spawn alone. The note is reached through a
    // shared pointer, so its function can be filled in after the parts are made.
    auto parts = audio::system_capture_parts();
    parts.spawn = [note](std::string name, std::size_t, std::function<void()>)
        -> std::expected<system::NamedThread, std::string> {
        (*note)("start " + name);
        return std::unexpected(std::string("no threads in this test"));
    };
    return parts;
}

class UpdateExitTest : public ::testing::Test {
protected:
    UpdateExitTest() {
        *capture_note = [this](std::string entry) { f.journal->record(std::move(entry)); };
        // The fixture starts without an application handle and gets it here, after the capture
        // note is filled in.
        f.set_app();
        exit.attach(shared_shell(f));
        // Leaves one change in memory with its save still pending, so the tests can see whether
        // leaving writes it out.
        f.shell->store.lock()->data.settings.thickness = 7;
        schedule_save(*f.shell);
        // The shutdown puts the pointer back: whether the store held the pending change by then.
        f.pointer->on_restore = [this] {
            // Reads the file at the moment of the restore, not at the end of the test, so the
            // entry tells whether the save came before the pointer was put back.
            const auto text = std::filesystem::exists(f.store_path) ? core::testing::read_text(f.store_path) : "";
            f.journal->record(std::string("pointer restored, quitting ") + (f.shell->quitting.load() ? "set" : "clear") +
                              ", store " + (text.find("\"thickness\": 7") != std::string::npos ? "saved" : "not saved"));
        };
        // Starts the tests with an empty journal, whatever the set-up above has recorded.
        f.journal->take();
    }
    // Must stay before f, whose initialiser passes it on. The function inside is empty until the
    // constructor body runs, because it needs f.journal; calling it earlier would throw.
    std::shared_ptr<Note> capture_note = std::make_shared<Note>();
    ShellFixture f{ShellOptions{.app_set = false, .capture = unstartable_capture(capture_note)}};
    ProgramUpdateExit exit;
};

TEST_F(UpdateExitTest, LeavesInOrder) {
    exit.prepare();
    EXPECT_FALSE(f.shell->save_pending.load()) << "the pending save was written";
    // Quitting was already set during prepare(), which is enough for an ordinary quit. Here the
    // request is still refused until exit() lets it through.
    EXPECT_FALSE(on_run_event(f.shell.get(), RunEvent::exit_requested))
        << "a window closed before the installer has started does not end the program";
    exit.exit(0);
    EXPECT_TRUE(on_run_event(f.shell.get(), RunEvent::exit_requested)) << "the exit is let through";
    EXPECT_THAT(f.journal->take(), ElementsAre("SetAudio", "pointer restored, quitting set, store saved", "exit 0"));
}

TEST_F(UpdateExitTest, ComesBackWhenTheInstallerCannotStart) {
    // The same exit object goes through two rounds, which also shows that prepare() and resume()
    // can be repeated.
    for (const bool radar_page_open : {false, true}) {
        f.shell->audio_view_active.store(radar_page_open);
        exit.prepare();
        EXPECT_FALSE(on_run_event(f.shell.get(), RunEvent::exit_requested))
            << "a window closed while the installer starts";
        // Undoes prepare(): quitting is cleared, the radar page's flag gets back the value it had
        // before, and capture is synced to it.
        exit.resume();
        EXPECT_FALSE(f.shell->quitting.load());
        EXPECT_EQ(f.shell->audio_view_active.load(), radar_page_open) << "the radar page still wants its capture";
        EXPECT_FALSE(on_run_event(f.shell.get(), RunEvent::exit_requested))
            << "a window's close is refused again";
        // The shutdown, then capture synced again: started only for the open radar page.
        std::vector<std::string> expected{"SetAudio", "pointer restored, quitting set, store saved"};
        // The fake refuses the thread, but the attempt is noted before the refusal. It is expected
        // ahead of the sync's other entries, and just in the round with the page open.
        if (radar_page_open) expected.push_back("start pexlor-audio");
        expected.insert(expected.end(), {"SetHotkeys", "tray 000", "SetAudio"});
        EXPECT_EQ(f.journal->take(), expected) << radar_page_open;
    }
}

// The application's part is played here: each exit the Shell asks for is put to the run events.
TEST_F(UpdateExitTest, ATrayQuitWhileTheInstallerStartsIsCarriedOutWhenItCannotStart) {
    // Takes the fixture's wake receiver by move, so a test can build one such bridge.
    BridgeContext bridge{f.app, std::move(f.bridge_wakes), f.clock->time + kUpdateCheckInterval, f.shell,
                         f.services, f.clock};
    UpdateJournal installs;
    FakeInstaller installer(installs);
    installer.open_error = "shell error 11";
    // Runs inside start_installer, after prepare() and before the failure is returned. That is the
    // short span in which a Quit can be neither carried out nor dropped.
    installer.on_open = [&] {
        f.tray->queue(TrayAction::Quit);
        notify_bridge(f.wake);
        EXPECT_EQ(run_bridge_pass(bridge), BridgePassEnd::quit);
        EXPECT_EQ(f.app->exits, std::vector<int>{0}) << "the Quit asked to exit";
        // take() also empties the journal here, so the final check sees just what happens after
        // the installer has failed.
        EXPECT_EQ(f.journal->take().back(), "exit 0");
        EXPECT_FALSE(on_run_event(f.shell.get(), RunEvent::exit_requested))
            << "no exit until it is known whether the installer runs";
    };

    const auto started = start_installer(installer, exit, bytes_of(tiny_pe()));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "shell error 11");
    // The first 0 is the Quit's own request, refused above; the second comes once the installer's
    // failure is known.
    EXPECT_EQ(f.app->exits, (std::vector<int>{0, 0})) << "the held Quit is asked for again";
    EXPECT_TRUE(on_run_event(f.shell.get(), RunEvent::exit_requested)) << "and let through";
    EXPECT_TRUE(f.shell->quitting.load());
    // A return to normal would have added "SetHotkeys", "tray 000" and "SetAudio", as in the test
    // below.
    EXPECT_THAT(f.journal->take(), ElementsAre("exit 0")) << "the program does not come back";
}

TEST_F(UpdateExitTest, ThroughAFailedInstall) {
    UpdateJournal installs;
    FakeInstaller installer(installs);
    installer.open_error = "shell error 11";
    // Calls prepare() and, when the installer cannot be opened, resume() by itself. The journal
    // therefore matches the round with a closed radar page above, with no capture start in it.
    const auto started = start_installer(installer, exit, bytes_of(tiny_pe()));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "shell error 11");
    EXPECT_THAT(f.journal->take(), ElementsAre("SetAudio", "pointer restored, quitting set, store saved", "SetHotkeys",
                                               "tray 000", "SetAudio"));
    EXPECT_FALSE(f.shell->quitting.load());
}

}  // namespace
}  // namespace update_exit_test
}  // namespace pexlor::desktop
