/*
 * Takes a request from its name to an answer: find the command, check that what it needs is
 * present, read its arguments, run the handler. Each check that fails rejects the request and ends
 * the call, so a handler starts only with its arguments complete.
 */
#include "desktop/commands/dispatcher.hpp"

#include "desktop/commands/rejections.hpp"
#include "desktop/shell/shell_services.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {

// `command` and `request` are kept as references, so a call must not be used after the dispatcher
// returns. The services are held by a shared pointer of its own.
CommandCall::CommandCall(const CommandSpec& command, CommandRequest& request, std::vector<ArgumentValue> arguments)
    : command(command),
      request(request),
      arguments_(std::move(arguments)),
      services_(request.services) {}

void CommandCall::reject_argument(std::string_view key, std::string_view cause) {
    request.responder.reject(argument_error(key, command.name, cause));
}

bool invoke_dispatcher(CommandRequest& request) {
    const CommandSpec* command = find_command(request.name);
    if (command == nullptr || command->handler == nullptr) return false;

    if (command->uses_shell && !request.shell) {
        request.responder.reject(missing_state_error("shell", command->name));
        return true;
    }
    if (!request.services) {
        request.responder.reject(missing_state_error("services", command->name));
        return true;
    }
    std::vector<ArgumentValue> arguments;
    arguments.reserve(command->arguments.size());
    // Reading stops at the first bad argument, so the page hears of one problem at a time, in
    // table order.
    for (const auto& argument : command->arguments) {
        auto value = read_argument(request.arguments, argument.key, argument.kind);
        if (!value) {
            request.responder.reject(argument_error(argument.key, command->name, value.error()));
            return true;
        }
        arguments.push_back(std::move(*value));
    }

    CommandCall call(*command, request, std::move(arguments));
    command->handler(call);
    if (!request.responder.answered()) {
        // A page promise must never hang on a handler's mistake.
        log::logger("pexlor_desktop::commands")->error("command {} returned without answering", command->name);
        request.responder.resolve(nullptr);
    }
    return true;
}

}  // namespace pexlor::desktop
