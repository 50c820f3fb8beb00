/*
 * Fetches the system's message for an HRESULT as UTF-8 without trailing line breaks, and the
 * calling thread's last error code.
 */
#include "system/common/system_error.hpp"

#include <windows.h>

#include "core/common/utf16.hpp"

namespace pexlor::system {

std::string system_message(std::uint32_t hresult) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a new buffer's address through this argument, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // there are no arguments to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        hresult, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length != 0 && buffer != nullptr) message = core::wide_to_utf8_lossy(std::wstring_view(buffer, length));
    if (buffer != nullptr) LocalFree(buffer);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::uint32_t last_error_code() { return GetLastError(); }

}  // namespace pexlor::system
