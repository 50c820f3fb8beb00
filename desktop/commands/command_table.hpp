#pragma once
// The page's 45 commands: name, arguments in reading order, whether the
// command works on the `Shell`, and its handler.
#include <span>
#include <string_view>

#include "desktop/commands/argument_reader.hpp"

namespace pexlor::desktop {

class CommandCall;
using CommandHandler = void (*)(CommandCall& call);

struct CommandArgument {
    std::string_view key;
    ArgumentKind kind;
};

struct CommandSpec {
    std::string_view name;
    std::span<const CommandArgument> arguments;
    bool uses_shell = true;
    CommandHandler handler = nullptr;
};

std::span<const CommandSpec> command_table();

// Whole-name, case-sensitive match: one length test, then only the names of
// that length. None for any other name.
const CommandSpec* find_command(std::string_view name);

}  // namespace pexlor::desktop
