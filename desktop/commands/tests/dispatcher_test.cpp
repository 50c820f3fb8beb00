/*
 * Checks the command table and the dispatcher: a name is looked up, the arguments are read, and an
 * answer comes back through a Responder. Most tests send a request with invoke on a ShellFixture
 * and read the Outcome, where handled tells an unknown name from a known one and rejected tells a
 * refused request from a served one. The table tests pin what the lookup relies on, namely unique
 * names and few names of equal length. The rejection tests also compare the exact wording and look
 * for side effects in the fixture.
 */
#include "desktop/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <set>

#include "desktop/commands/rejections.hpp"
#include "desktop/tests/support/command_driver.hpp"

namespace pexlor::desktop {
namespace dispatcher_test {
namespace {

using testing::invoke;
using testing::ShellFixture;

TEST(CommandTable, NamesAreUniqueAndEachIsFoundByItself) {
    std::set<std::string_view> names;
    // Indexed by name length. The two ASSERT lines below stop the test before a length above 27
    // could index past the 32 slots, so they must stay ahead of the increment.
    std::size_t per_length[32] = {};
    for (const auto& command : command_table()) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        // Compares addresses, not contents: the lookup must hand back the table's own row.
        EXPECT_EQ(find_command(command.name), &command) << command.name;
        ASSERT_GE(command.name.size(), 9u);
        ASSERT_LE(command.name.size(), 27u);
        ++per_length[command.name.size()];
    }
    // The exact count has to be changed together with the table whenever a command is added or
    // removed.
    EXPECT_EQ(names.size(), 45u);
    // The lookup compares at most nine names.
    for (std::size_t count : per_length) EXPECT_LE(count, 9u);
}

TEST(Dispatch, OnlyWholeNamesMatch) {
    ShellFixture f;
    // Near misses of a nine-character name: other case, a space at either end, one character
    // short, one too many. The alphabet has 26 characters, which is inside the 9 to 27 range that
    // real names keep.
    for (const char* name : {"State_get", "state_get ", " state_get", "state_ge", "state_gets", "STATE_GET", "",
                             "abcdefghijklmnopqrstuvwxyz"}) {
        const auto outcome = invoke(f, name);
        EXPECT_FALSE(outcome.handled) << '"' << name << '"';
        EXPECT_EQ(outcome.answers, 0) << name;
    }
    // A name with its trailing NUL is another name.
    EXPECT_FALSE(invoke(f, std::string("state_get\0", 10)).handled);
    EXPECT_TRUE(invoke(f, "state_get").handled);
    EXPECT_EQ(command_not_found_error("State_get"), "command State_get not found");
}

TEST(CommandTable, EveryNameIsServed) {
    // A row without its handler would answer "not found" for a known name.
    for (const auto& command : command_table()) EXPECT_NE(command.handler, nullptr) << command.name;
}

TEST(Dispatch, WithoutAShellTheRequestIsRejectedNamingShellAndTheCommand) {
    ShellFixture f;
    // The last argument leaves the shell out of the request, while the fixture keeps its own, so
    // the settings can still be checked afterwards.
    const auto outcome = invoke(f, "overlay_set_visible", R"({"visible": true})", false);
    ASSERT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.rejected());
    EXPECT_EQ(outcome.answer->value, missing_state_error("shell", "overlay_set_visible"));
    const auto text = outcome.answer->value.get<std::string>();
    EXPECT_NE(text.find("`shell`"), std::string::npos);
    EXPECT_NE(text.find("`overlay_set_visible`"), std::string::npos);
    EXPECT_FALSE(f.settings().overlayVisible);
}

TEST(Dispatch, ArgumentErrorsNameTheKeyAndTheCommandThenTheCause) {
    struct Case {
        const char* command;
        const char* arguments;
        const char* rejection;
    };
    // Arguments that are not an object, such as an array or null, count as having no keys, so they
    // give the same "missing" as an empty object.
    const Case cases[] = {
        {"overlay_set_visible", "{}", "invalid args `visible` for command `overlay_set_visible`: missing"},
        {"overlay_set_visible", R"({"visible": "true"})",
         R"(invalid args `visible` for command `overlay_set_visible`: invalid type: string "true", expected a boolean)"},
        {"overlay_set_visible", R"({"visible": null})",
         "invalid args `visible` for command `overlay_set_visible`: invalid type: null, expected a boolean"},
        {"overlay_set_visible", R"([true])", "invalid args `visible` for command `overlay_set_visible`: missing"},
        {"settings_update", "{}", "invalid args `partial` for command `settings_update`: missing"},
        {"settings_update", "null", "invalid args `partial` for command `settings_update`: missing"},
    };
    for (const auto& c : cases) {
        ShellFixture f;
        const auto outcome = invoke(f, c.command, c.arguments);
        ASSERT_TRUE(outcome.handled) << c.arguments;
        ASSERT_TRUE(outcome.rejected()) << c.arguments;
        EXPECT_EQ(outcome.answers, 1);
        EXPECT_EQ(outcome.answer->value, c.rejection);
        // A rejected request changes nothing and tells nobody.
        EXPECT_TRUE(f.sent().empty()) << c.arguments;
        EXPECT_TRUE(f.app->emitted.empty()) << c.arguments;
        EXPECT_FALSE(f.shell->save_pending.load());
        EXPECT_FALSE(f.store_written());
        EXPECT_EQ(f.settings(), core::default_settings());
    }
}

TEST(Dispatch, ARequestWithoutTheSystemServicesIsRejected) {
    ShellFixture f;
    std::optional<CommandAnswer> answer;
    // Built by hand so that just the services are null while app and shell are present.
    CommandRequest request{"magnifier_list_sources", nlohmann::json::object(),
                           Responder([&](CommandAnswer a) { answer = std::move(a); }), f.app, f.shell, nullptr};
    ASSERT_TRUE(invoke_dispatcher(request));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->rejected);
    EXPECT_EQ(answer->value, missing_state_error("services", "magnifier_list_sources"));
}

TEST(Responder, OnlyTheFirstAnswerIsDelivered) {
    int delivered = 0;
    Responder responder([&](CommandAnswer answer) {
        ++delivered;
        EXPECT_FALSE(answer.rejected);
    });
    responder.resolve(true);
    // Were this second answer delivered, the callback would fail on rejected and the count would
    // be 2.
    responder.reject("late");
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(responder.answered());
}

}  // namespace
}  // namespace dispatcher_test
}  // namespace pexlor::desktop
