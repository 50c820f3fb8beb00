// The single-instance check's Win32 backend: the named mutex and the post
// to the running copy's tray window.
#include <windows.h>

#include "system/common/system_error.hpp"
#include "system/instance/instance.hpp"

namespace pexlor::system {

namespace {

// wchar_t has 16 bits on Windows, so the units are read in place. The text must end in a null,
// which is why callers pass a local string made from the view.
const wchar_t* wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

class Win32InstancePorts final : public InstancePorts {
public:
    std::expected<CreatedMutex, std::string> create_mutex(std::u16string_view name) override {
        const std::u16string terminated(name);
        HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(terminated));
        // Read before any other call can replace it: it explains a null handle, and on success it
        // tells a new mutex from one that was already there.
        const DWORD error = GetLastError();
        if (mutex == nullptr || mutex == INVALID_HANDLE_VALUE) {
            return std::unexpected(system_error_text("CreateMutexW", hresult_from_win32(error)));
        }
        return CreatedMutex{reinterpret_cast<SystemHandle>(mutex), error == ERROR_ALREADY_EXISTS};
    }
    void close_handle(SystemHandle handle) override { CloseHandle(reinterpret_cast<HANDLE>(handle)); }
    SystemHandle find_window(std::u16string_view window_class) override {
        const std::u16string terminated(window_class);
        return reinterpret_cast<SystemHandle>(FindWindowW(wide(terminated), nullptr));
    }
    std::uint32_t register_message(std::u16string_view name) override {
        const std::u16string terminated(name);
        // The same name gives the same number in every process of the session, so both copies
        // agree on the message.
        return RegisterWindowMessageW(wide(terminated));
    }
    bool post_message(SystemHandle window, std::uint32_t message) override {
        // True means the message was queued, not that the window has handled it.
        return PostMessageW(reinterpret_cast<HWND>(window), message, 0, 0) != FALSE;
    }
};

}  // namespace

std::shared_ptr<InstancePorts> system_instance_ports() { return std::make_shared<Win32InstancePorts>(); }

}  // namespace pexlor::system
