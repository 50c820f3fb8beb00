/*
 * Runs a named command against a ShellFixture and returns what came of it. JSON text becomes the
 * request's arguments, the responder writes into an Outcome, and the dispatcher's return value is
 * kept apart from the answer.
 */
#pragma once
// Sends one request through the dispatcher as the host would and keeps its answer.
#include <optional>
#include <string>

#include "core/json/reader.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop::testing {

struct Outcome {
    bool handled = false;
    int answers = 0;
    std::optional<CommandAnswer> answer;

    // With no answer both this and rejected() are false, so neither is the other's opposite.
    bool resolved() const { return answer && !answer->rejected; }
    bool rejected() const { return answer && answer->rejected; }
};

inline Outcome invoke(ShellFixture& f, std::string name, std::string_view arguments_text = "{}",
                      bool with_shell = true) {
    Outcome outcome;
    auto arguments = core::json::parse_value(arguments_text);
    // Text that does not parse is sent as a null JSON value instead of stopping the call.
    CommandRequest request{std::move(name), arguments ? *arguments : nlohmann::json(),
                           Responder([&](CommandAnswer answer) {
                               ++outcome.answers;
                               // Tests look at the value, however it was sent.
                               if (answer.value_text) answer.value = answer.decoded();
                               outcome.answer = std::move(answer);
                           }),
                           f.app, with_shell ? f.shell : nullptr, f.services};
    outcome.handled = invoke_dispatcher(request);
    return outcome;
}

}  // namespace pexlor::desktop::testing
