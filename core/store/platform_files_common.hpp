#pragma once
// What both file backends share: the temporary sibling of a replace, the
// reader's size checks and the read that stands in for a mapping.
#include <cstdint>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/store/platform_files.hpp"

namespace pexlor::core::platform {

inline std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    auto sibling = path;
    sibling += ".tmp";
    return sibling;
}

inline FileError too_large_error(std::uint64_t limit) {
    return FileError{.message = fmt::format("the file is larger than {} bytes", limit), .too_large = true};
}

// A size the file claims is only known good once its bytes are there: a
// failed allocation is a read error, never the end of the program.
inline FileResult<std::string> allocate_for(std::uint64_t size) {
    try {
        return std::string(static_cast<std::size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        return std::unexpected(FileError{.message = "there is not enough memory to read the file"});
    } catch (const std::length_error&) {
        return std::unexpected(FileError{.message = "there is not enough memory to read the file"});
    }
}

// map_file's way out where a file cannot be mapped: its bytes read into memory of their own.
inline FileResult<FileBytes> read_instead_of_mapping(const std::filesystem::path& path) {
    auto bytes = read_file_at(path, UINT64_MAX);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return FileBytes(std::move(*bytes));
}

}  // namespace pexlor::core::platform
