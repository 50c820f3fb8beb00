#pragma once
// The one text form of a failed operating-system call:
// "step: the system's message (0x8007000E)", or "step: 0x8007000E" when the
// system has no message for the code.
#include <cstdint>
#include <string>
#include <string_view>

namespace pexlor::system {

// A thread error code c becomes the HRESULT 0x8007 followed by c's low 16 bits.
constexpr std::uint32_t hresult_from_win32(std::uint32_t code) { return 0x80070000u | (code & 0xFFFFu); }

// The system's message is taken as given, minus trailing white space and full stops
// the system appends ("Access is denied.\r\n" reads "Access is denied.").
std::string format_system_error(std::string_view step, std::string_view system_message, std::uint32_t hresult);

// The same without the step: "the system's message (0x8007000E)" or "0x8007000E".
std::string describe_system_error(std::string_view system_message, std::uint32_t hresult);

// A failed thread creation: "the system's message (os error N)".
std::string format_os_error(std::string_view system_message, int code);

// The system's message for an HRESULT, empty when it has none (always empty
// in the native build, which has no message table).
std::string system_message(std::uint32_t hresult);
// The calling thread's last error code (GetLastError; 0 in the native build).
std::uint32_t last_error_code();

// format_system_error with the system's message for the HRESULT.
std::string system_error_text(std::string_view step, std::uint32_t hresult);
// The same for the calling thread's last error code.
std::string last_system_error(std::string_view step);
// describe_system_error with the system's message for a thread error code.
std::string win32_error_text(std::uint32_t code);

}  // namespace pexlor::system
