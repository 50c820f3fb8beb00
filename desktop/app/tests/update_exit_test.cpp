// The program's side of an update: the compiled-in updater configuration,
// and the orderly leave around the installer with its way back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/app/app_config.hpp"
#include "desktop/app/run_events.hpp"
#include "desktop/app/tests/app_test_support.hpp"
#include "desktop/app/update_exit.hpp"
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
    EXPECT_THAT(fill_endpoint(endpoint, config.version), ::testing::EndsWith("/api/update/windows/x86_64/1.1.7"));
    EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
    EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));

    UpdateJournal journal;
    const auto made = Updater::create(updater, config.version,
                                      {std::make_shared<FakeHttp>(), std::make_shared<FakeInstaller>(journal),
                                       std::make_shared<FakeExit>(journal)});
    EXPECT_TRUE(made) << made.error();
}

// Records whether the store file held the pending change when the shutdown ran.
class ShutdownWitness final : public ShellServices {
public:
    ShutdownWitness(std::shared_ptr<Journal> journal, std::string store_path)
        : journal_(std::move(journal)), store_path_(std::move(store_path)) {}
    void shutdown(Shell& shell) override {
        shell.audio_view_active.store(false);  // as the real shutdown does first
        const auto text = std::filesystem::exists(store_path_) ? core::testing::read_text(store_path_) : "";
        journal_->record(std::string("shutdown, quitting ") + (shell.quitting.load() ? "set" : "clear") +
                         ", store " + (text.find("\"thickness\": 7") != std::string::npos ? "saved" : "not saved"));
    }

private:
    std::shared_ptr<Journal> journal_;
    std::string store_path_;
};

class UpdateExitTest : public ::testing::Test {
protected:
    UpdateExitTest() {
        f.set_app();
        exit.attach(shared_shell(f));
        f.shell->store.lock()->data.settings.thickness = 7;
        schedule_save(*f.shell);
        f.journal->take();
    }
    ShellFixture f;
    FakeStartup startup{f.journal};
    std::shared_ptr<ShutdownWitness> services = std::make_shared<ShutdownWitness>(f.journal, f.store_path);
    ProgramUpdateExit exit{startup, services};
};

TEST_F(UpdateExitTest, LeavesInOrder) {
    exit.prepare();
    EXPECT_FALSE(f.shell->save_pending.load()) << "the pending save was written";
    EXPECT_FALSE(on_run_event(f.shell.get(), *services, RunEvent::exit_requested))
        << "a window closed before the installer has started does not end the program";
    exit.exit(0);
    EXPECT_TRUE(on_run_event(f.shell.get(), *services, RunEvent::exit_requested)) << "the exit is let through";
    EXPECT_THAT(f.journal->take(), ElementsAre("shutdown, quitting set, store saved", "exit 0"));
}

TEST_F(UpdateExitTest, ComesBackWhenTheInstallerCannotStart) {
    struct Case {
        bool radar_page_open;
        const char* capture;
    };
    const Case cases[] = {{false, "sync audio capture"}, {true, "sync audio capture, radar page open"}};
    for (const auto& c : cases) {
        f.shell->audio_view_active.store(c.radar_page_open);
        exit.prepare();
        EXPECT_FALSE(on_run_event(f.shell.get(), *services, RunEvent::exit_requested))
            << "a window closed while the installer starts";
        exit.resume();
        EXPECT_FALSE(f.shell->quitting.load());
        EXPECT_EQ(f.shell->audio_view_active.load(), c.radar_page_open) << "the radar page still wants its capture";
        EXPECT_FALSE(on_run_event(f.shell.get(), *services, RunEvent::exit_requested))
            << "a window's close is refused again";
        EXPECT_THAT(f.journal->take(), ElementsAre(::testing::StartsWith("shutdown, quitting set"), "sync cursor",
                                                   "apply audio config", c.capture));
    }
}

TEST_F(UpdateExitTest, ThroughAFailedInstall) {
    UpdateJournal installs;
    FakeInstaller installer(installs);
    installer.open_error = "shell error 11";
    const auto started = start_installer(installer, exit, bytes_of(tiny_pe()));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "shell error 11");
    EXPECT_THAT(f.journal->take(), ElementsAre("shutdown, quitting set, store saved", "sync cursor",
                                               "apply audio config", "sync audio capture"));
    EXPECT_FALSE(f.shell->quitting.load());
}

TEST(UpdateExitBeforeTheShell, DoesNothing) {
    FakeStartup startup{std::make_shared<Journal>(system::Receiver<overlay::OverlayCommand>())};
    ProgramUpdateExit exit(startup, std::make_shared<ShellServices>());
    exit.prepare();
    exit.resume();
    exit.exit(0);
    EXPECT_TRUE(startup.journal->take().empty());
}

}  // namespace
}  // namespace update_exit_test
}  // namespace pexlor::desktop
