#pragma once
// The few system calls of the store, behind one portable face. Paths are
// UTF-8 texts in Windows form ("\" or "/" separate); the POSIX build, which
// serves tests only, reads every "\" as "/".
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pexlor::core::platform {

struct FileError {
    bool not_found = false;  // the file or a folder on its way does not exist
    std::string message;     // the system's description
    bool in_use = false;     // another program holds it without sharing, or locked
    bool too_large = false;  // longer than the reader's limit; nothing was read
    bool at_rename = false;  // replace_file: written and flushed, but not put in place
};

template <class T>
using FileResult = std::expected<T, FileError>;

std::filesystem::path native_path(std::string_view path);

// Shares the file for reading, writing and deletion, so a program that holds
// it open (a sync client, an editor) does not keep it from being read.
FileResult<std::string> read_file(std::string_view path);
// The same at the exact path given (as a file dialog gives it); a file longer
// than `limit` bytes is refused before anything is allocated.
FileResult<std::string> read_file_at(const std::filesystem::path& path, std::uint64_t limit);
// A whole file's bytes, mapped read-only from the system's file cache (or,
// where it cannot be mapped, read into memory of its own). Faulting in
// fresh memory for a copy is most of what reading a large store costs.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::string owned) : owned_(std::move(owned)), view_(owned_) {}
    FileBytes(const void* mapped, std::size_t size) : mapped_(mapped), view_(static_cast<const char*>(mapped), size) {}
    FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { release(); }

    std::string_view view() const { return view_; }
    // Lets the system take back the mapped pages of [from, to) from this
    // process's memory; a later read faults them in again from the file.
    // Nothing for bytes read into memory of their own.
    void drop_pages(std::size_t from, std::size_t to) const;

private:
    void release();

    std::string owned_;
    const void* mapped_ = nullptr;
    std::string_view view_;
};

// As read_file, sharing the file the same way, without copying its bytes.
FileResult<FileBytes> map_file(std::string_view path);
// Writes `bytes` to a temporary sibling, flushes it to the disk and puts it
// in place of `path` in one step; on any failure `path` is left as it was
// and the temporary sibling removed.
FileResult<void> replace_file(std::string_view path, std::string_view bytes);
FileResult<void> replace_file_at(const std::filesystem::path& path, std::string_view bytes);
// Renames `from` to `to`; fails when `to` exists.
FileResult<void> move_file_no_replace(std::string_view from, std::string_view to);
FileResult<void> remove_file(std::string_view path);
FileResult<bool> exists(std::string_view path);
FileResult<void> create_folders(std::string_view path);

// Milliseconds since 1970 from the precise system clock; 0 before 1970.
std::uint64_t system_clock_ms();
// From a FILETIME count (100 ns since 1601): 0 before 1970.
std::uint64_t filetime_to_unix_ms(std::uint64_t ticks);
// A variable of the environment as UTF-8; none when unset or not valid
// Unicode (read with the wide API on Windows).
std::optional<std::string> environment_variable(const char* name);

}  // namespace pexlor::core::platform
