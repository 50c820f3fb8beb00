/*
 * Formats three rejection texts, putting the names in unchanged; missing_state_error takes the
 * state first but names the command first, so its arguments do not follow the order of the text.
 */
#include "desktop/commands/rejections.hpp"

#include <fmt/format.h>

namespace pexlor::desktop {

std::string command_not_found_error(std::string_view command) {
    return fmt::format("command {} not found", command);
}

std::string missing_state_error(std::string_view state, std::string_view command) {
    return fmt::format("command `{}` needs the `{}` state, which is not registered", command, state);
}

std::string argument_error(std::string_view key, std::string_view command, std::string_view cause) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

}  // namespace pexlor::desktop
