#pragma once
// The page's one entry into the native side. Runs on the caller's thread
// (the host posts every request to the main thread) to completion.
#include <cstddef>
#include <string_view>
#include <vector>

#include "desktop/commands/command_request.hpp"
#include "desktop/commands/command_table.hpp"

namespace pexlor::desktop {

// What a handler gets: the `Shell` when its command uses one, the arguments
// read in the table's order, and the request to answer.
class CommandCall {
public:
    CommandCall(const CommandSpec& command, CommandRequest& request, std::vector<ArgumentValue> arguments);

    const CommandSpec& command;
    CommandRequest& request;
    Shell& shell() const { return *request.shell; }
    ShellServices& services() const { return *services_; }

    template <class T>
    const T& argument(std::size_t index) const { return std::get<T>(arguments_.at(index)); }

    void resolve(nlohmann::json value) { request.responder.resolve(std::move(value)); }
    void resolve_text(TextPieces json_text) { request.responder.resolve_text(std::move(json_text)); }
    void resolve_state(TextPieces json_text, std::vector<std::string> profile_keys) {
        request.responder.resolve_state(std::move(json_text), std::move(profile_keys));
    }
    // Rejects as the reading of argument `key` would have, for a cause found only in the handler.
    void reject_argument(std::string_view key, std::string_view cause);

private:
    std::vector<ArgumentValue> arguments_;
    std::shared_ptr<ShellServices> services_;
};

// True when a handler took the request (it has answered it, perhaps with a
// rejection); false, unanswered, for a name no handler serves, which the host
// then rejects with `command_not_found_error`.
bool invoke_dispatcher(CommandRequest& request);

}  // namespace pexlor::desktop
