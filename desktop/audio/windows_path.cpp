/*
 * Joins and splits paths purely as text, without asking the file system.
 */
#include "desktop/audio/windows_path.hpp"

namespace pexlor::desktop::audio {

std::string join_path(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    // An empty folder adds no separator, so the name stays relative.
    if (!joined.empty() && joined.back() != '\\' && joined.back() != '/') joined += '\\';
    return joined += name;
}

std::optional<std::string> parent_folder(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    // A path that ends in a separator, such as "C:\dir\", gives none too.
    if (cut == std::string_view::npos || cut + 1 == path.size()) return std::nullopt;
    // "C:\x" and "\x" keep the separator that names the root.
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    // "C:\x" gives "C:\", while "C:\a\b" gives "C:\a".
    return std::string(path.substr(0, root ? cut + 1 : cut));
}

std::string_view file_name(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace pexlor::desktop::audio
