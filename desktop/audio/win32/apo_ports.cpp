// The Equalizer APO ports on Win32: each call translated, nothing decided.
#include <windows.h>

#include <initguid.h>
#include <knownfolders.h>
#include <mmdeviceapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include "core/common/utf16.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/audio/apo_ports.hpp"
#include "desktop/audio/win32/com_ref.hpp"
#include "desktop/audio/win32/core_audio_strings.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::desktop::audio {
namespace {

// {A45C254E-DF1C-4EFD-8020-67D146A850E0},14 and {026E516E-B814-414B-83CD-856D6FEF4822},2.
constexpr PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
constexpr PROPERTYKEY kInterfaceName = {{0x026e516e, 0xb814, 0x414b, {0x83, 0xcd, 0x85, 0x6d, 0x6f, 0xef, 0x48, 0x22}}, 2};

using core::utf8_to_wide;
using core::wide_to_utf8_lossy;

// Reads the thread's last-error code, so it has to run straight after the call that failed: a
// later system call, even CloseHandle, may overwrite the code.
std::string last_error() { return system::win32_error_text(GetLastError()); }

// Owns an open key handle and closes it on destruction, so a key stays open exactly as long as the
// caller holds the object it got from open_key_read.
class Win32Key final : public RegistryKey {
public:
    explicit Win32Key(HKEY key) : key_(key) {}
    ~Win32Key() override { RegCloseKey(key_); }
    // The status goes back raw, so the caller tells the cases apart: ERROR_MORE_DATA means the
    // buffer was too small and size holds the bytes needed. The data is handed over as stored, and
    // a registry string may lack its terminating zero.
    RegistryQuery query(std::u16string_view name, std::span<std::uint8_t> buffer) override {
        // The view need not end in a zero, which RegQueryValueExW needs, so the name is copied;
        // both character types are 16 bits wide on Windows.
        const std::wstring value(name.begin(), name.end());
        DWORD type = 0;
        // In and out: the capacity in bytes before the call, the bytes stored or needed after it.
        DWORD size = static_cast<DWORD>(buffer.size());
        const auto status = RegQueryValueExW(key_, value.c_str(), nullptr, &type, buffer.data(), &size);
        return {static_cast<std::uint32_t>(status), type, size};
    }

private:
    HKEY key_;
};

class Win32Registry final : public RegistryPort {
public:
    std::expected<std::unique_ptr<RegistryKey>, std::uint32_t> open_key_read(RegistryRoot root,
                                                                             std::string_view sub_key) override {
        HKEY key = nullptr;
        // Registry calls return their error directly rather than through GetLastError, so status
        // is what the caller gets. A root other than local_machine opens under the current user.
        const auto status = RegOpenKeyExW(root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                          utf8_to_wide(sub_key).c_str(), 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) return std::unexpected(static_cast<std::uint32_t>(status));
        return std::make_unique<Win32Key>(key);
    }
};

class Win32Environment final : public EnvironmentPort {
public:
    EnvironmentBlock environment_block() override {
        EnvironmentBlock block;
        wchar_t* strings = GetEnvironmentStringsW();
        if (strings == nullptr) return block;
        // The block is a run of zero-terminated entries closed by an empty one. With "A=1", "B=2"
        // each step moves 3 + 1 units and the loop stops at the final zero.
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::u16string_view text(reinterpret_cast<const char16_t*>(entry), std::wcslen(entry));
            // "=C:=C:\dir" entries start with their separator.
            const auto split = text.find(u'=', 1);
            // For "=C:=C:\dir" split is 3, which gives the name "=C:" and the value "C:\dir". An
            // entry with no separator after its first character is left out.
            if (split == std::u16string_view::npos) continue;
            block.emplace_back(text.substr(0, split), text.substr(split + 1));
        }
        FreeEnvironmentStringsW(strings);
        return block;
    }
};

class Win32Files final : public ApoFilePort {
public:
    // Unfollowed, the entry itself is examined and a link is reported as such; followed, the
    // system resolves the links and the target decides, so link never comes back. A failure of any
    // sort, denied access included, reads as none, and so does a link whose target is missing.
    PathKind kind(const std::string& path, bool followed) override {
        const auto name = utf8_to_wide(path);
        if (!followed) {
            const DWORD attributes = GetFileAttributesW(name.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::none;
            // Tested before the folder bit, because a junction or a link to a folder carries both
            // bits and would otherwise pass for a plain folder.
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::link;
            return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::file;
        }
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. Leaving out
        // FILE_FLAG_OPEN_REPARSE_POINT makes the open go through links to their target.
        const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return PathKind::none;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool read = GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        if (!read) return PathKind::none;
        return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::folder : PathKind::file;
    }
    std::expected<std::string, ApoFileError> read(const std::string& path) override {
        auto bytes = core::platform::read_file(path);
        if (!bytes) return std::unexpected(ApoFileError{bytes.error().not_found, bytes.error().message});
        return std::move(*bytes);
    }
    // CREATE_ALWAYS empties an existing file as soon as the open succeeds, and the share mode of 0
    // keeps others from opening it until the handle is closed. Empty bytes skip the loop and leave
    // an empty file.
    std::expected<void, std::string> write(const std::string& path, std::string_view bytes) override {
        const HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
        // Doubles as the state of the write: while it is empty the work goes on, and the first
        // error text stops the loop and skips the flush. It is filled before CloseHandle so that
        // the text belongs to the call that failed.
        std::string failure;
        for (std::size_t done = 0; done < bytes.size() && failure.empty();) {
            DWORD written = 0;
            // WriteFile takes a 32-bit count, so one call gets at most 2^30 bytes: 2.5 GiB goes
            // out as 1, 1 and 0.5 GiB. done advances by what was really written, so a short write
            // is continued from there.
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) failure = last_error();
            done += written;
        }
        // Pushes the data to the disk before success is reported; otherwise a late write error
        // would go unseen by the caller.
        if (failure.empty() && !FlushFileBuffers(file)) failure = last_error();
        CloseHandle(file);
        if (!failure.empty()) return std::unexpected(failure);
        return {};
    }
    std::expected<void, std::string> move_replace(const std::string& from, const std::string& to) override {
        // Write-through makes the call return only once the move has reached the disk.
        // MOVEFILE_COPY_ALLOWED is absent, so a move of a file to another volume fails instead of
        // becoming a copy and a delete.
        return move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    std::expected<void, std::string> move_no_replace(const std::string& from, const std::string& to) override {
        // Without the replace flag an existing target makes the move fail and stays as it was.
        return move(from, to, MOVEFILE_WRITE_THROUGH);
    }
    std::expected<void, std::string> copy_replace(const std::string& from, const std::string& to) override {
        // The last argument is bFailIfExists; FALSE overwrites an existing target.
        if (!CopyFileW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(), FALSE))
            return std::unexpected(last_error());
        return {};
    }
    // A missing file is reported as an error like the rest, and DeleteFileW does not remove
    // folders.
    std::expected<void, std::string> remove(const std::string& path) override {
        if (!DeleteFileW(utf8_to_wide(path).c_str())) return std::unexpected(last_error());
        return {};
    }
    // Opens the path through its links and asks the system where the handle ended up, then strips
    // the "\\?\" form from the answer. None when the path cannot be opened or named.
    std::optional<std::string> final_path(const std::string& path) override {
        // An access of 0 is enough to ask for the name, and needs no right to read the contents.
        const HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::nullopt;
        std::wstring buffer(MAX_PATH, L'\0');
        DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        // On success the length leaves out the terminating zero; when the buffer is too small it
        // is the size needed with the zero. A length that reaches the buffer's size therefore
        // means a second try with more room.
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
            length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        }
        CloseHandle(file);
        // 0 is a failed call. A length that still does not fit means the path grew between the two
        // calls, so the buffer holds no usable name.
        if (length == 0 || length >= buffer.size()) return std::nullopt;
        buffer.resize(length);
        std::wstring_view view = buffer;
        // Checked before the shorter prefix, which matches here too and would leave
        // "UNC\server\share". Dropping 8 units of "\\?\UNC\server\share" and adding two separators
        // gives "\\server\share".
        if (view.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + wide_to_utf8_lossy(view.substr(8));
        if (view.starts_with(L"\\\\?\\")) view.remove_prefix(4);
        return wide_to_utf8_lossy(view);
    }
    std::uint32_t process_id() override { return GetCurrentProcessId(); }

private:
    static std::expected<void, std::string> move(const std::string& from, const std::string& to, DWORD flags) {
        if (!MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(), flags))
            return std::unexpected(last_error());
        return {};
    }
};

class Win32Shell final : public ShellOpenPort {
public:
    // The value is no real handle: above 32 it means success, otherwise it is an error code. It is
    // passed on as a number for the caller to judge.
    std::intptr_t shell_execute(const std::string& verb, const std::string& path) override {
        const auto result = ShellExecuteW(nullptr, utf8_to_wide(verb).c_str(), utf8_to_wide(path).c_str(), nullptr,
                                          nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<std::intptr_t>(result);
    }
    // A folder the system cannot name is left out, so the list may be shorter than two. Both ids
    // can name the same folder, for instance on 32-bit Windows, and it is then listed twice.
    std::vector<std::string> program_files_folders() override {
        std::vector<std::string> folders;
        for (const auto& id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
            PWSTR path = nullptr;
            if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr)
                folders.push_back(wide_to_utf8_lossy(path));
            // Called whether or not the lookup succeeded, as the shell function asks for; null is
            // accepted.
            CoTaskMemFree(path);
        }
        return folders;
    }
};

// The apartment as this thread had it: initialised here only when it had none.
class ComScope {
public:
    // S_FALSE, for a thread already in this kind of apartment, also counts as success and needs
    // its own CoUninitialize. RPC_E_CHANGED_MODE, for a thread in the other kind, does not:
    // uninitialising then would take away a reference held by someone else.
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    // A copy would uninitialise twice for one initialisation.
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

class Win32Endpoints final : public PlaybackEndpointsPort {
public:
    // Failing to create the enumerator, enumerate or count ends the listing with the step that
    // failed. Trouble with the default endpoint or a single entry only leaves that part out.
    std::expected<EndpointList, EndpointFailure> list_render_endpoints() override {
        // Declared first so that it is destroyed last, after the COM references below have been
        // released.
        ComScope com;
        ComRef<IMMDeviceEnumerator> enumerator;
        HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                          reinterpret_cast<void**>(enumerator.out()));
        if (FAILED(result)) return failure(EndpointStep::create_enumerator, result);
        ComRef<IMMDeviceCollection> collection;
        // The mask takes in disabled, unplugged and absent endpoints too; the state read below
        // tells them apart.
        result = enumerator->EnumAudioEndpoints(eRender, DEVICE_STATEMASK_ALL, collection.out());
        if (FAILED(result)) return failure(EndpointStep::enumerate, result);
        EndpointList list;
        ComRef<IMMDevice> default_endpoint;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, default_endpoint.out())))
            list.default_id = device_id_string(default_endpoint.get());
        UINT count = 0;
        result = collection->GetCount(&count);
        if (FAILED(result)) return failure(EndpointStep::count, result);
        for (UINT index = 0; index < count; ++index) {
            ComRef<IMMDevice> endpoint;
            if (FAILED(collection->Item(index, endpoint.out()))) continue;
            EndpointFacts facts;
            facts.id = device_id_string(endpoint.get());
            // Each listed endpoint has an id; one without a readable id is dropped, while missing
            // names or a missing state are tolerated.
            if (!facts.id) continue;
            facts.name = device_property_string(endpoint.get(), kFriendlyName);
            facts.device_name = device_property_string(endpoint.get(), kInterfaceName);
            DWORD state = 0;
            if (SUCCEEDED(endpoint->GetState(&state))) facts.state = state;
            list.endpoints.push_back(std::move(facts));
        }
        return list;
    }

private:
    static std::unexpected<EndpointFailure> failure(EndpointStep step, HRESULT result) {
        const auto code = static_cast<std::uint32_t>(result);
        return std::unexpected(EndpointFailure{step, system::describe_system_error(system::system_message(code), code)});
    }
};

}  // namespace

std::shared_ptr<ApoFilePort> system_apo_files() { return std::make_shared<Win32Files>(); }

ApoPorts system_apo_ports() {
    // The ports are matched by position, so their order here has to follow the fields of ApoPorts.
    return {std::make_shared<Win32Registry>(), std::make_shared<Win32Environment>(), system_apo_files(),
            std::make_shared<Win32Shell>(), std::make_shared<Win32Endpoints>()};
}

}  // namespace pexlor::desktop::audio
