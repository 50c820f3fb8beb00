/*
 * Wraps file access for callers that hold paths as text, converting each path with native_path
 * before the actual work.
 */
#include "core/store/platform_files.hpp"

#include <system_error>

namespace pexlor::core::platform {

FileResult<std::string> read_file(std::string_view path) { return read_file_at(native_path(path), UINT64_MAX); }

// A mapping changes hands with its view, but owned bytes need a new view: a short string may keep
// its characters inside the object, so the old view would still point into the source.
FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this == &other) return *this;
    release();
    mapped_ = std::exchange(other.mapped_, nullptr);
    if (mapped_) {
        view_ = other.view_;
    } else {
        owned_ = std::move(other.owned_);
        view_ = owned_;
    }
    other.view_ = {};
    return *this;
}

FileResult<void> replace_file(std::string_view path, std::string_view bytes) { return replace_file_at(native_path(path), bytes); }

// Ticks are 100 ns, so 10000 make a millisecond and the rest is dropped: 25000 ticks past the
// epoch give 2. Earlier times give 0, as the unsigned subtraction would wrap.
std::uint64_t filetime_to_unix_ms(std::uint64_t ticks) {
    constexpr std::uint64_t unix_epoch_ticks = 116444736000000000ULL;
    if (ticks < unix_epoch_ticks) return 0;
    return (ticks - unix_epoch_ticks) / 10000;
}

FileResult<void> create_folders(std::string_view path) {
    std::error_code error;
    std::filesystem::create_directories(native_path(path), error);
    if (error) return std::unexpected(FileError{false, error.message()});
    return {};
}

}  // namespace pexlor::core::platform
