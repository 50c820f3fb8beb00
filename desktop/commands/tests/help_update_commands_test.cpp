// The help links and the two update commands: their answers, what they
// start, and the flows' events behind them on a fake update server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/commands/help_update_commands.hpp"
#include "desktop/app/program_services.hpp"
#include "desktop/tests/support/command_driver.hpp"
#include "desktop/update/tests/update_fakes.hpp"
#include "desktop/update/update_runs.hpp"

namespace pexlor::desktop {
namespace help_update_commands_test {
namespace {

using ::testing::ElementsAre;
using testing::invoke;
using testing::ShellFixture;

// Both commands hand a fixed address to the services and answer null. They work without a shell
// and ignore arguments they do not know.
TEST(HelpCommands, OpenTheirAddress) {
    const struct {
        const char* command;
        std::string_view url;
    } cases[] = {{"help_open_guide", kGuideUrl}, {"help_open_discord", kCommunityInviteUrl}};
    for (const auto& test : cases) {
        for (const bool with_shell : {true, false}) {
            ShellFixture f;
            for (const char* arguments : {"{}", R"({"extra":1})"}) {
                const auto outcome = invoke(f, test.command, arguments, with_shell);
                ASSERT_TRUE(outcome.resolved()) << test.command << " " << arguments;
                EXPECT_EQ(outcome.answer->value, nullptr);
            }
            const auto opened = "open_url(" + std::string(test.url) + ")";
            // One call for each of the two argument texts above, and no others.
            EXPECT_THAT(f.services->calls, ElementsAre(opened, opened)) << test.command;

            // Set after the good calls, so the same fixture now fails. The rejection carries an
            // object with an "error" key, not a plain string as the dispatcher's own rejections
            // do.
            f.services->opener_error = "no handler for https";
            const auto outcome = invoke(f, test.command, "{}", with_shell);
            ASSERT_TRUE(outcome.rejected()) << test.command;
            EXPECT_EQ(outcome.answer->value, (nlohmann::json{{"error", "could not open the browser: no handler for https"}}));
            EXPECT_EQ(outcome.answers, 1);
        }
    }
    EXPECT_TRUE(std::string_view(kGuideUrl).starts_with("https://") && std::string_view(kGuideUrl).ends_with("/guide"));
}

// The fixture's services just record what was asked of them, so this shows which flow each command
// starts and nothing of the flow itself. The install command is sent twice and passed on twice:
// repeats are not filtered at this level.
TEST(UpdateCommands, AnswerAtOnceAndStartTheirFlow) {
    for (const bool with_shell : {true, false}) {
        ShellFixture f;
        for (const char* command : {"update_check", "update_download_and_install", "update_download_and_install"}) {
            const auto outcome = invoke(f, command, "{}", with_shell);
            ASSERT_TRUE(outcome.resolved()) << command;
            EXPECT_EQ(outcome.answer->value, nullptr);
        }
        EXPECT_THAT(f.services->calls, ElementsAre("check_for_update", "check_and_install_update(interactive)",
                                                   "check_and_install_update(interactive)"));
    }
}

// The services as the program serves them: the real flows over a fake server.
TEST(UpdateCommands, EventsThatFollow) {
    ShellFixture f;
    testing::UpdateJournal journal;
    const testing::TestKey key;
    auto http = std::make_shared<testing::FakeHttp>();
    auto services = std::make_shared<ProgramServices>();
    // The factory captures by reference, so the journal, key and HTTP fake are declared before the
    // services and outlive them. The updater fills the version 1.1.7 into the endpoint, which
    // gives the address that is answered further down.
    services->update_runs = std::make_shared<UpdateRuns>([&] {
        const nlohmann::json config{{"endpoints", {"https://updates.test/{{current_version}}"}}, {"pubkey", key.pubkey()}};
        return Updater::create(config, "1.1.7",
                               {http, std::make_shared<testing::FakeInstaller>(journal),
                                std::make_shared<testing::FakeExit>(journal)});
    });
    const auto run = [&](const char* command) {
        CommandRequest request{command, nlohmann::json::object(), Responder([](CommandAnswer) {}), f.app, f.shell, services};
        ASSERT_TRUE(invoke_dispatcher(request));
        // Runs the queued work by hand. The loop uses an index and rereads the size, so tasks
        // added by a running task are run in the same pass.
        for (std::size_t i = 0; i < f.app->tasks.size(); ++i) f.app->tasks[i]();
        f.app->tasks.clear();
    };

    // The server cannot be reached: the check says nothing.
    run("update_check");
    EXPECT_TRUE(f.app->emitted.empty());

    // An empty reply with status 204 means that there is no update. The background check stayed
    // silent on its failure, while the interactive command reports even this result.
    http->responses["https://updates.test/1.1.7"] = testing::whole("", 204);
    run("update_download_and_install");
    ASSERT_EQ(f.app->emitted.size(), 1u);
    EXPECT_EQ(f.app->emitted[0].event, "update:status");
    EXPECT_EQ(f.app->emitted[0].payload, (nlohmann::json{{"status", "up_to_date"}, {"message", nullptr}}));
    // The request list is not cleared between the runs, so this total includes the check that
    // could not reach the server.
    EXPECT_EQ(http->requests.size(), 2u);
}

}  // namespace
}  // namespace help_update_commands_test
}  // namespace pexlor::desktop
