// Native build: POSIX calls, for the tests. The Windows build uses win32/platform_files.cpp.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "core/common/utf8.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/platform_files_common.hpp"

namespace pexlor::core::platform {
namespace {

// Both codes mean the path leads nowhere: ENOTDIR comes when a folder on the way is really a file.
// The flags after the message keep their false defaults, so callers set them where they apply.
FileError errno_error(int code) {
    return FileError{code == ENOENT || code == ENOTDIR, fmt::format("{} (os error {})", std::strerror(code), code)};
}

// Reads errno, so call it straight after the failing call, before another call can overwrite it.
FileError last_error() { return errno_error(errno); }

// Owns one descriptor and closes it on every way out. A negative value is left alone, so a failed
// open can be wrapped before it is checked.
struct Descriptor {
    int value;
    explicit Descriptor(int fd) : value(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (value >= 0) ::close(value);
    }
};

std::string posix(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

std::filesystem::path native_path(std::string_view path) { return std::filesystem::path(posix(path)); }

FileResult<std::string> read_file_at(const std::filesystem::path& path, std::uint64_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.value < 0) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(file.value, &info) != 0) return std::unexpected(last_error());
    // Opening a folder read-only succeeds on POSIX, so it is turned away here, before its size is
    // taken for a byte count.
    if (S_ISDIR(info.st_mode)) return std::unexpected(errno_error(EISDIR));
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (length > limit) return std::unexpected(too_large_error(limit));
    auto bytes = allocate_for(length);
    if (!bytes) return bytes;
    std::size_t done = 0;
    // A read may deliver fewer bytes than asked for, so it repeats until the size taken above is
    // filled; bytes appended since then are not read.
    while (done < bytes->size()) {
        const ssize_t read = ::read(file.value, bytes->data() + done, bytes->size() - done);
        if (read < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // The file became shorter after fstat; the resize below cuts off the zero bytes that were
        // never filled.
        if (read == 0) break;
        done += static_cast<std::size_t>(read);
    }
    bytes->resize(done);
    return bytes;
}

FileResult<FileBytes> map_file(std::string_view path) {
    const std::filesystem::path native = native_path(path);
    Descriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.value < 0) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(file.value, &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode)) return std::unexpected(errno_error(EISDIR));
    if (!S_ISREG(info.st_mode)) return read_instead_of_mapping(native);
    const auto length = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file becomes an empty view without a mapping.
    if (length == 0) return FileBytes();
    // The mapping outlives the descriptor, which closes on return; from here the FileBytes must
    // unmap it.
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.value, 0);
    if (mapped == MAP_FAILED) return read_instead_of_mapping(native);
    return FileBytes(mapped, length);
}

void FileBytes::drop_pages(std::size_t from, std::size_t to) const {
    if (!mapped_) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Both ends round down to a page boundary. With 4096-byte pages, 5000 to 13000 drops 4096 to
    // 12288: bytes just before `from` may go too, and the page holding `to` stays. A range that
    // ends in the page it starts in drops nothing.
    const std::size_t begin = from / page * page;
    const std::size_t end = std::min(to, view_.size()) / page * page;
    if (end <= begin) return;
    // The view is read-only and private: its pages are the file's, never ours.
    (void)::madvise(const_cast<char*>(static_cast<const char*>(mapped_)) + begin, end - begin, MADV_DONTNEED);
}

void FileBytes::release() {
    // The view's size is the mapped length munmap needs, so unmap before the view is reset.
    // Clearing the members makes a second release harmless.
    if (mapped_) ::munmap(const_cast<void*>(mapped_), view_.size());
    mapped_ = nullptr;
    owned_.clear();
    view_ = {};
}

// The bytes are written, flushed and closed under the temporary name before the rename, which
// swaps the whole file in at once. Readers of the target see the old content or the new, never a
// part.
FileResult<void> replace_file_at(const std::filesystem::path& path, std::string_view bytes) {
    const std::string target = path.string();
    const std::string temporary = temporary_sibling(path).string();
    // Takes the code by value, since unlink may change errno before the error is built.
    const auto fail = [&](int code) -> FileResult<void> {
        ::unlink(temporary.c_str());
        return std::unexpected(errno_error(code));
    };
    {
        Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // Returns without fail(): the sibling could not be opened, so there is nothing of this
        // call to remove.
        if (file.value < 0) return std::unexpected(last_error());
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(file.value, bytes.data() + done, bytes.size() - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            done += static_cast<std::size_t>(written);
        }
        // Must come before the rename, or a crash could leave the target's name on data that never
        // reached the disk.
        if (::fsync(file.value) != 0) return fail(errno);
        const int descriptor = file.value;
        // Ownership is given up first, so the destructor cannot close the same number again; close
        // is called by hand because its result counts.
        file.value = -1;
        if (::close(descriptor) != 0) return fail(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        auto failed = fail(errno);
        failed.error().at_rename = true;
        return failed;
    }
    return {};
}

FileResult<void> move_file_no_replace(std::string_view from, std::string_view to) {
    const std::string target = posix(to);
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) return std::unexpected(errno_error(EEXIST));
    if (::rename(posix(from).c_str(), target.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

FileResult<void> remove_file(std::string_view path) {
    if (::unlink(posix(path).c_str()) != 0) return std::unexpected(last_error());
    return {};
}

// lstat looks at the name itself, so a link whose target is gone still exists. Only a missing path
// gives false; a failure such as a denied folder is an error, not an answer.
FileResult<bool> exists(std::string_view path) {
    struct stat info {};
    if (::lstat(posix(path).c_str(), &info) == 0) return true;
    FileError error = last_error();
    if (error.not_found) return false;
    return std::unexpected(std::move(error));
}

std::uint64_t system_clock_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A negative count would wrap to a huge number in the unsigned cast below.
    if (now.tv_sec < 0) return 0;
    // Nanoseconds are cut, not rounded: 1 s and 234567890 ns give 1234.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing gives an empty text, not none.
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace pexlor::core::platform
#endif
