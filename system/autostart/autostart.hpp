#pragma once
// Start with Windows: the current user's Run value follows launchOnStartup
// and holds the quoted path of the program file that last applied it.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "system/common/registry_status.hpp"

namespace pexlor::system {

inline constexpr std::u16string_view kRunKeyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::u16string_view kRunValueName = u"Pexlor";

// The Run key, open; closed when it goes.
class RunKey {
public:
    virtual ~RunKey() = default;
    // REG_SZ with a terminating NUL counted in its size; the status code.
    virtual std::int32_t set_string(std::u16string_view name, std::u16string_view data) = 0;
    virtual std::int32_t delete_value(std::u16string_view name) = 0;
};

class AutostartPorts {
public:
    virtual ~AutostartPorts() = default;
    // The running program file's full path; the error is the system's text.
    virtual std::expected<std::u16string, std::string> program_path() = 0;
    // Created when missing; the error is the status code.
    virtual std::expected<std::unique_ptr<RunKey>, std::int32_t> open_run_key() = 0;
};

// The Run value's data: the path in double quotes, no arguments.
std::u16string autostart_command(std::u16string_view program_path);

std::expected<void, std::string> set_autostart_with(AutostartPorts& ports, bool enabled);
// set_autostart_with, a failure logged as a warning; the caller goes on either way.
void apply_autostart_with(AutostartPorts& ports, bool enabled);

// The program's: the Win32 backend (win32/autostart.cpp).
std::shared_ptr<AutostartPorts> system_autostart_ports();

}  // namespace pexlor::system
