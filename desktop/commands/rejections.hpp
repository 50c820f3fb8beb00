#pragma once
// The texts a request is rejected with when no handler gets to answer it.
// The page treats them as opaque; they name what went wrong for the log.
#include <string>
#include <string_view>

namespace pexlor::desktop {

std::string command_not_found_error(std::string_view command);
std::string missing_state_error(std::string_view state, std::string_view command);
std::string argument_error(std::string_view key, std::string_view command, std::string_view cause);

}  // namespace pexlor::desktop
