/*
 * Puts failed system calls into words. A Win32 code is first widened to an HRESULT, which serves
 * both to look up the message and as the number shown in hexadecimal. format_os_error stands
 * apart: it prints the plain code in decimal and does not trim the message.
 */
#include "system/common/system_error.hpp"

#include <fmt/format.h>

namespace pexlor::system {

std::string describe_system_error(std::string_view system_message, std::uint32_t hresult) {
    while (!system_message.empty() &&
           (system_message.back() == '\r' || system_message.back() == '\n' || system_message.back() == ' '))
        system_message.remove_suffix(1);
    // A message that was empty or only white space leaves the bare number, such as 0x8007000E.
    if (system_message.empty()) return fmt::format("0x{:08X}", hresult);
    return fmt::format("{} (0x{:08X})", system_message, hresult);
}

std::string format_system_error(std::string_view step, std::string_view system_message, std::uint32_t hresult) {
    return fmt::format("{}: {}", step, describe_system_error(system_message, hresult));
}

std::string win32_error_text(std::uint32_t code) {
    const std::uint32_t hresult = hresult_from_win32(code);
    return describe_system_error(system_message(hresult), hresult);
}

std::string format_os_error(std::string_view system_message, int code) {
    return fmt::format("{} (os error {})", system_message, code);
}

std::string system_error_text(std::string_view step, std::uint32_t hresult) {
    return format_system_error(step, system_message(hresult), hresult);
}

// Call it straight after the failed call, before another one replaces the thread's last error.
// Code 5 is shown as 0x80070005.
std::string last_system_error(std::string_view step) {
    return system_error_text(step, hresult_from_win32(last_error_code()));
}

}  // namespace pexlor::system
