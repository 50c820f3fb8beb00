/*
 * Turns the autostart switch into one write or one delete on the Run key behind AutostartPorts.
 * set_autostart_with first resolves the program path, whichever way the switch is set, then opens
 * the key, and stops at the first failure. Its error text goes to the caller, or through
 * apply_autostart_with into the log.
 */
#include "system/autostart/autostart.hpp"

#include <fmt/format.h>

#include "system/log/logging.hpp"

namespace pexlor::system {

std::u16string autostart_command(std::u16string_view program_path) {
    std::u16string command;
    // Two more characters for the quotes, which hold a path with spaces together as one argument.
    command.reserve(program_path.size() + 2);
    command += u'"';
    command += program_path;
    command += u'"';
    return command;
}

std::expected<void, std::string> set_autostart_with(AutostartPorts& ports, bool enabled) {
    auto path = ports.program_path();
    if (!path) return std::unexpected(std::move(path.error()));
    const auto command = autostart_command(*path);
    auto key = ports.open_run_key();
    if (!key) return std::unexpected(fmt::format("could not open the startup registry key: {}", key.error()));
    if (enabled) {
        if (const auto status = (*key)->set_string(kRunValueName, command); status != kStatusSuccess) {
            return std::unexpected(fmt::format("could not write the startup entry: {}", status));
        }
        return {};
    }
    // An entry left behind would start the program at every sign-in: say so.
    const auto status = (*key)->delete_value(kRunValueName);
    // A value that is already absent counts as removed, so disabling twice succeeds both times.
    if (status != kStatusSuccess && status != kStatusFileNotFound) {
        return std::unexpected(fmt::format("could not remove the startup entry: {}", status));
    }
    return {};
}

void apply_autostart_with(AutostartPorts& ports, bool enabled) {
    if (auto applied = set_autostart_with(ports, enabled); !applied) {
        log::logger("pexlor_overlay::autostart")->warn("{}", applied.error());
    }
}

}  // namespace pexlor::system
