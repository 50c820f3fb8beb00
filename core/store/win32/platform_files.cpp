// The store's file calls on Win32. The native build uses platform_files_posix.cpp.
#include "core/store/platform_files.hpp"

#include <windows.h>

#include <fmt/format.h>

#include "core/common/utf16.hpp"
#include "core/store/platform_files_common.hpp"

namespace pexlor::core::platform {
namespace {

FileError last_error() {
    // Taken before anything else, because the calls below can overwrite the thread's error code.
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it has to go back through LocalFree. IGNORE_INSERTS leaves placeholders such as
    // %1 alone, as there are no arguments to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text = utf16_to_utf8(utf16_view(std::wstring_view(buffer, length))).value_or("");
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Reached when the system has no message for the code or the message does not convert; code 5
    // would then read "system error (os error 5)".
    if (text.empty()) text = "system error";
    // A missing folder on the way counts the same as a missing file. exists() turns this flag into
    // a plain false.
    const bool not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    const bool in_use = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    return FileError{not_found, fmt::format("{} (os error {})", text, code), in_use};
}

// Closes the handle at the end of its scope; copies are barred because two owners would close it
// twice. INVALID_HANDLE_VALUE means nothing to close, so code that closes early must store it.
// Null does not count as empty, which suits CreateFileW but not calls that fail with null, such as
// CreateFileMappingW.
struct Handle {
    HANDLE value;
    explicit Handle(HANDLE handle) : value(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

}  // namespace

std::filesystem::path native_path(std::string_view path) { return std::filesystem::path(utf8_to_wide(path)); }

FileResult<std::string> read_file_at(const std::filesystem::path& path, std::uint64_t limit) {
    // Sharing read, write and delete lets other programs go on using, renaming or removing the
    // file meanwhile, so its size may change after it is measured.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::unexpected(last_error());
    LARGE_INTEGER size{};
    // The error is built before `file` is destroyed, so closing the handle cannot replace the code
    // it reports.
    if (!GetFileSizeEx(file.value, &size)) return std::unexpected(last_error());
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    // Checked before memory is taken; a file of exactly `limit` bytes is still read.
    if (length > limit) return std::unexpected(too_large_error(limit));
    auto bytes = allocate_for(length);
    if (!bytes) return bytes;
    std::size_t done = 0;
    while (done < bytes->size()) {
        // ReadFile counts in 32 bits, so a call asks for at most 1 GiB: 2.5 GiB takes at least
        // three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes->size() - done, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file.value, bytes->data() + done, chunk, &read, nullptr)) return std::unexpected(last_error());
        // End of file before the measured size means the file shrank meanwhile. The resize below
        // then cuts the buffer to what arrived; bytes appended after the measuring are left out.
        if (read == 0) break;
        done += read;
    }
    bytes->resize(done);
    return bytes;
}

FileResult<FileBytes> map_file(std::string_view path) {
    const std::filesystem::path native = native_path(path);
    Handle file(CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::unexpected(last_error());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.value, &size)) return std::unexpected(last_error());
    // Windows refuses to map an empty file, so this case is answered before trying.
    if (size.QuadPart == 0) return FileBytes();
    // Can be true just where size_t is narrower than 64 bits: such a file has no view that fits
    // the address space.
    if (static_cast<std::uint64_t>(size.QuadPart) > SIZE_MAX) return read_instead_of_mapping(native);
    // A view does not see another program's locks, which ReadFile refuses: ask for the same access a read needs.
    OVERLAPPED whole{};
    // A shared lock on the whole range, given back at once, serves as a probe. If it fails for
    // another reason than a lock violation, mapping goes ahead.
    if (LockFileEx(file.value, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        UnlockFileEx(file.value, 0, MAXDWORD, MAXDWORD, &whole);
    } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
        return std::unexpected(last_error());
    }
    HANDLE mapping = CreateFileMappingW(file.value, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return read_instead_of_mapping(native);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the section
    if (!view) return read_instead_of_mapping(native);
    // FileBytes takes over the view, and release() unmaps it.
    return FileBytes(view, static_cast<std::size_t>(size.QuadPart));
}

void FileBytes::drop_pages(std::size_t from, std::size_t to) const {
    if (!mapped_) return;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    // Both ends round down to whole pages. With pages of 4096, 5000 to 13000 becomes 4096 to
    // 12288: the page holding `from` goes too, the partly covered last one stays. Dropped pages
    // remain mapped and are loaded again when touched.
    const std::size_t begin = from / page * page;
    const std::size_t end = std::min(to, view_.size()) / page * page;
    if (end <= begin) return;
    // Unlocking pages that were never locked takes them out of the working
    // set (and reports ERROR_NOT_LOCKED, which is the point here).
    (void)VirtualUnlock(const_cast<char*>(static_cast<const char*>(mapped_)) + begin, end - begin);
}

void FileBytes::release() {
    if (mapped_) UnmapViewOfFile(mapped_);
    // Clearing the pointer makes a second call harmless, where a second unmapping would not be.
    mapped_ = nullptr;
    owned_.clear();
    view_ = {};
}

// Writes a temporary sibling, flushes it and renames it over the target, so a failure while
// writing leaves the old content in place. Once the temporary is open, the failure paths delete
// it.
FileResult<void> replace_file_at(const std::filesystem::path& path, std::string_view bytes) {
    const std::wstring target = path.wstring();
    const std::wstring temporary = temporary_sibling(path).wstring();
    {
        // No sharing keeps others out while the file is half written; CREATE_ALWAYS overwrites one
        // left behind by an earlier run.
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) return std::unexpected(last_error());
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file.value, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
                // The order matters: save the error before other calls change it, close the handle
                // because a file opened without sharing cannot be deleted, and mark it closed so
                // the destructor does not close it again.
                FileError error = last_error();
                CloseHandle(file.value);
                file.value = INVALID_HANDLE_VALUE;
                DeleteFileW(temporary.c_str());
                return std::unexpected(std::move(error));
            }
            done += written;
        }
        // Without the flush, a power loss after the rename could leave the target's name on data
        // that never reached the disk.
        if (!FlushFileBuffers(file.value)) {
            FileError error = last_error();
            CloseHandle(file.value);
            file.value = INVALID_HANDLE_VALUE;
            DeleteFileW(temporary.c_str());
            return std::unexpected(std::move(error));
        }
    }
    // The block above has ended by now, so the temporary is closed; opened without sharing, it
    // could not be renamed before that.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        FileError error = last_error();
        // Tells the caller that the bytes were written and just the final swap failed.
        error.at_rename = true;
        DeleteFileW(temporary.c_str());
        return std::unexpected(std::move(error));
    }
    return {};
}

FileResult<void> move_file_no_replace(std::string_view from, std::string_view to) {
    // Without REPLACE_EXISTING an existing target makes the call fail, and without COPY_ALLOWED so
    // does moving a file to another volume.
    if (!MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return std::unexpected(last_error());
    return {};
}

FileResult<void> remove_file(std::string_view path) {
    if (!DeleteFileW(utf8_to_wide(path).c_str())) return std::unexpected(last_error());
    return {};
}

FileResult<bool> exists(std::string_view path) {
    // A folder counts as existing too. Failures other than not found, such as denied access, are
    // returned as errors and not as false.
    if (GetFileAttributesW(utf8_to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    FileError error = last_error();
    if (error.not_found) return false;
    return std::unexpected(std::move(error));
}

std::uint64_t system_clock_ms() {
    FILETIME time{};
    GetSystemTimePreciseAsFileTime(&time);
    return filetime_to_unix_ms((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = utf8_to_wide(name);
    std::wstring value(256, L'\0');
    while (true) {
        // A length of 0 stands for both a missing and an empty variable. The error code tells them
        // apart, so an old one must be cleared first.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length leaves out the terminator, otherwise it includes it. A value of
        // 300 characters first gives 301, the buffer grows to 301, and the second call gives 300,
        // which fits. It is a loop because the variable may grow between two calls.
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size needed, terminator included
    }
    return utf16_to_utf8(utf16_view(value));
}

}  // namespace pexlor::core::platform
