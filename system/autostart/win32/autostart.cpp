// Start with Windows' Win32 backend: the program's path and the current
// user's Run key.
#include <windows.h>

#include "system/autostart/autostart.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::system {

namespace {

// Owns the key handle: the destructor closes it. open_run_key hands the object out behind a
// unique_ptr, so the handle is closed once.
class Win32RunKey final : public RunKey {
public:
    explicit Win32RunKey(HKEY key) : key_(key) {}
    ~Win32RunKey() override { RegCloseKey(key_); }
    std::int32_t set_string(std::u16string_view name, std::u16string_view data) override {
        // A view need not end in a NUL, but the registry call reads the name up to one, so both
        // are copied into strings that supply it.
        const std::u16string terminated_name(name), terminated_data(data);
        // The size is in bytes, not characters: data of 3 characters gives (3 + 1) * 2 = 8.
        const auto bytes = static_cast<DWORD>((terminated_data.size() + 1) * sizeof(char16_t));  // with the NUL
        return RegSetValueExW(key_, reinterpret_cast<const wchar_t*>(terminated_name.c_str()), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(terminated_data.c_str()), bytes);
    }
    std::int32_t delete_value(std::u16string_view name) override {
        const std::u16string terminated(name);
        return RegDeleteValueW(key_, reinterpret_cast<const wchar_t*>(terminated.c_str()));
    }

private:
    HKEY key_;
};

class Win32AutostartPorts final : public AutostartPorts {
public:
    std::expected<std::u16string, std::string> program_path() override {
        // Paths may exceed MAX_PATH: grow until the name fits.
        std::u16string path(MAX_PATH, u'\0');
        // The buffer doubles from 260 characters to 520, 1040 and so on. The last try is at 33280,
        // the first size in that row that is at least 0x8000, so the loop always ends.
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                                    static_cast<DWORD>(path.size()));
            if (length == 0) return std::unexpected(last_system_error("GetModuleFileNameW"));
            // On success the length leaves out the NUL, and a cut-off path returns the full buffer
            // size. Only a strictly smaller length therefore proves that the whole path is there.
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            if (path.size() >= 0x8000) return std::unexpected(last_system_error("GetModuleFileNameW"));
            path.resize(path.size() * 2);
        }
    }
    std::expected<std::unique_ptr<RunKey>, std::int32_t> open_run_key() override {
        const std::u16string terminated(kRunKeyPath);
        HKEY key = nullptr;
        const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(terminated.c_str()),
                                               0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key,
                                               nullptr);
        // The wrapper is made only after success, so its destructor has a real handle to close.
        if (status != ERROR_SUCCESS) return std::unexpected(status);
        return std::make_unique<Win32RunKey>(key);
    }
};

}  // namespace

std::shared_ptr<AutostartPorts> system_autostart_ports() { return std::make_shared<Win32AutostartPorts>(); }

}  // namespace pexlor::system
