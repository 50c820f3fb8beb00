/*
 * Gives the updater its Windows file and shell steps: a fresh folder under the temp path with its
 * own access list, a package written into it, and a program opened through the shell. The folder
 * has to exist before a file can be written inside it, and the file is closed again before
 * write_new_file returns, so it can then be opened. The class holds no state between calls; the
 * paths travel as UTF-8 strings and become UTF-16 just before each system call. Failures come back
 * as text built from the thread's last error or the call's own code.
 */
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "desktop/update/system_update_ports.hpp"
#include "desktop/update/update_failures.hpp"
#include "desktop/update/win32/wide_text.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::desktop {
namespace {

// The calling thread's last error, told as what the installer's step could not do.
std::string failed(UpdateStep step) {
    // Must run before any other system call on this thread, since that call could replace the last
    // error.
    const auto code = system::hresult_from_win32(system::last_error_code());
    return update_failure(step, system::system_message(code), code);
}

// Frees what the two security conversion calls below allocate, which Windows hands over as
// LocalAlloc memory.
struct LocalMemory {
    void* memory = nullptr;
    ~LocalMemory() {
        if (memory != nullptr) LocalFree(memory);
    }
};

std::expected<std::wstring, std::string> current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::unexpected(failed(UpdateStep::make_folder));
    DWORD size = 0;
    // The first call has no buffer and fails on purpose; it reports the size needed. Were that to
    // go wrong, size stays too small and the second call fails and is reported.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    const bool got = GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!got) return std::unexpected(failed(UpdateStep::make_folder));
    LocalMemory text;
    // The SID pointer leads into buffer, so buffer has to outlive this call.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                reinterpret_cast<wchar_t**>(&text.memory)))
        return std::unexpected(failed(UpdateStep::make_folder));
    return std::wstring(static_cast<wchar_t*>(text.memory));
}

class ShellInstaller final : public InstallerPort {
public:
    std::expected<std::string, std::string> make_private_folder() override {
        wchar_t temp[MAX_PATH + 1]{};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        // A result above MAX_PATH is the size Windows would have needed, not a length that was
        // written.
        if (length == 0 || length > MAX_PATH) return std::unexpected(failed(UpdateStep::make_folder));
        unsigned char random[12];
        // BCryptGenRandom returns its status instead of setting the last error, so the status
        // itself goes into the message.
        if (const NTSTATUS status = BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG); status != 0)
            return std::unexpected(update_failure(UpdateStep::make_folder, "", static_cast<std::uint32_t>(status)));
        std::string name = "pexlor-update-";
        // Two hex digits a byte: 12 bytes make 24 digits, and a name of 38 characters with the
        // prefix.
        for (unsigned char byte : random) name += fmt::format("{:02x}", byte);

        // The user, the system and administrators (an elevated installer may run as another one); nobody else.
        const auto sid = current_user_sid();
        if (!sid) return std::unexpected(sid.error());
        // P keeps the temp folder's own entries from being inherited. OICI hands each entry on to
        // files and subfolders, so the installer written here later gets the same access list.
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
        LocalMemory descriptor;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  reinterpret_cast<PSECURITY_DESCRIPTOR*>(&descriptor.memory),
                                                                  nullptr))
            return std::unexpected(failed(UpdateStep::make_folder));
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.memory, FALSE};
        // GetTempPathW ends its path with a backslash, so the name can follow directly.
        std::wstring folder = std::wstring(temp) + core::utf8_to_wide(name);
        // Fails when the name exists, so the folder is always a fresh one.
        if (!CreateDirectoryW(folder.c_str(), &attributes))
            return std::unexpected(failed(UpdateStep::make_folder));
        if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        return utf8_text(folder);
    }

    std::expected<void, std::string> write_new_file(const std::string& path,
                                                    std::span<const std::uint8_t> bytes) override {
        const auto wide = core::utf8_to_wide(path);
        // CREATE_NEW fails on an existing file instead of writing over it, and the share mode of 0
        // keeps others from opening it while it is being written.
        const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::unexpected(failed(UpdateStep::write_installer));
        std::expected<void, std::string> result;
        std::size_t written = 0;
        while (written < bytes.size() && result) {
            // WriteFile takes a 32-bit count, so the bytes go in parts of at most 16 MiB: 40 MiB
            // is written as 16, 16 and 8.
            const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 24));
            DWORD done = 0;
            // A write that succeeds with no bytes counts as a failure, or the loop would never
            // end.
            if (!WriteFile(file, bytes.data() + written, part, &done, nullptr) || done == 0)
                result = std::unexpected(failed(UpdateStep::write_installer));
            written += done;
        }
        if (result && !FlushFileBuffers(file)) result = std::unexpected(failed(UpdateStep::write_installer));
        CloseHandle(file);
        // No partial file is left behind. The handle must be closed first, as its share mode would
        // block the deletion; the message was already built, so these two calls cannot change its
        // error.
        if (!result) DeleteFileW(wide.c_str());
        return result;
    }

    std::string system_folder() override {
        wchar_t folder[MAX_PATH + 1]{};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
        return length == 0 || length > MAX_PATH ? std::string("C:\\Windows\\System32")
                                                : utf8_text(std::wstring_view(folder, length));
    }

    std::expected<void, std::string> open(const std::string& file, const std::string& parameters) override {
        return shell_open(file, parameters);
    }
};

}  // namespace

std::shared_ptr<InstallerPort> make_shell_installer() { return std::make_shared<ShellInstaller>(); }

std::expected<void, std::string> shell_open(const std::string& file, const std::string& parameters) {
    const auto wide_file = core::utf8_to_wide(file);
    const auto wide_parameters = core::utf8_to_wide(parameters);
    // ShellExecuteW returns a number dressed as a handle: above 32 means success, and smaller
    // values are error codes. Success says that the file was opened, not that the program has
    // finished.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", wide_file.c_str(), parameters.empty() ? nullptr : wide_parameters.c_str(), nullptr, SW_SHOWNORMAL));
    if (result > 32) return {};
    return std::unexpected(fmt::format("the shell could not open {} (error {})", file, result));
}

}  // namespace pexlor::desktop
