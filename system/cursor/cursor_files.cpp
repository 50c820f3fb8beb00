/*
 * Names the program's own pointer files and deletes them again. A name is made from a hash of the
 * contents. Both ways of deleting, one given path or a sweep of the folder, first ask
 * is_inside_cursor_folder, which judges the text of the path alone and does not touch the disk.
 * Failed removals do not reach the caller.
 */
#include "system/cursor/cursor_files.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/common/siphash.hpp"
#include "core/common/utf8.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "system/cursor/cursor_log.hpp"

namespace pexlor::system {

namespace {

// Runs of separators count as one; a leading one is kept as an empty
// first component, so "\x" and "x" differ.
std::vector<std::string_view> components(std::string_view path) {
    // The parts are views into path and stay valid only as long as its text does. "a\\b//c.cur"
    // gives "a", "b" and "c.cur".
    std::vector<std::string_view> parts;
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (!path.empty() && separator(path.front())) parts.emplace_back();
    std::size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && separator(path[at])) ++at;
        const std::size_t start = at;
        while (at < path.size() && !separator(path[at])) ++at;
        if (at > start) parts.push_back(path.substr(start, at - start));
    }
    return parts;
}

bool has_managed_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name that only begins with a dot, such as ".cur", has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto extension = name.substr(dot + 1);
    if (extension.size() != 3) return false;
    // Only ASCII letters are folded, so "CUR" and "Ani" pass whatever the locale.
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower == "cur" || lower == "ani";
}

// Empty for a name that is not valid Unicode (it cannot be a managed one).
std::string utf8_name(const std::filesystem::path& path) {
    // The conversion can throw for a name with broken surrogates. The empty name returned then
    // lacks the "active-" prefix, so the sweep passes over that file.
    try {
        const auto text = path.filename().u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Equal bytes always get the same name, and the length is hashed ahead of them. The hash is padded
// to 16 hex digits: 0x1f with "cur" gives active-000000000000001f.cur.
std::string managed_cursor_file_name(std::span<const std::uint8_t> bytes, std::string_view extension) {
    core::SipHasher hasher(1, 3);
    hasher.update_u64(bytes.size());
    hasher.update(bytes);
    return fmt::format("active-{:016x}.{}", hasher.finish(), extension);
}

bool is_inside_cursor_folder(std::string_view path, const core::StorePorts& ports) {
    auto parts = components(path);
    if (parts.size() < 2) return false;
    const std::string_view name = parts.back();
    parts.pop_back();
    // Everything before the name must equal the folder part by part, with case counting. A file in
    // a subfolder, or a path with ".." in it, has extra parts and is refused.
    if (parts != components(core::cursors_dir(ports))) return false;
    // A NUL ends the name the system reads, which would be another file.
    if (!core::is_valid_utf8(name) || !name.starts_with("active-") || name.find('\0') != std::string_view::npos)
        return false;
    return has_managed_extension(name);
}

void delete_managed_cursor_file(std::string_view path, const core::StorePorts& ports) {
    // The path comes from the caller, so it is checked before anything is removed. A refusal is
    // only logged.
    if (!is_inside_cursor_folder(path, ports)) {
        cursor_log()->warn("refusing to delete a cursor file outside the managed folder: {}", path);
        return;
    }
    // A file that is already gone is the wanted result and is not logged.
    if (auto removed = core::platform::remove_file(path); !removed && !removed.error().not_found)
        cursor_log()->warn("could not remove {}: {}", path, removed.error().message);
}

void clear_stale_cursor_files(const core::StorePorts& ports) {
    const std::string folder = core::cursors_dir(ports);
    std::error_code error;
    std::filesystem::directory_iterator entries(core::platform::native_path(folder), error);
    // A folder that is missing or cannot be opened leaves nothing to clear. The error_code form
    // reports this without throwing.
    if (error) return;
    // The paths are collected first and removed after the loop, because it is unspecified whether
    // a directory iterator sees changes made while it runs.
    std::vector<std::string> stale;
    for (const auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        const std::string path = core::join_path(folder, utf8_name(entries->path()));
        if (is_inside_cursor_folder(path, ports)) stale.push_back(path);
    }
    // A file that cannot be removed is passed over, so the others still go.
    for (const auto& path : stale) (void)core::platform::remove_file(path);
}

}  // namespace pexlor::system
