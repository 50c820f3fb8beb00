/*
 * Builds the store's file locations as text from the APPDATA value that the ports supply, without
 * asking the file system whether they exist. The location functions are layered on join_path,
 * while parent_path is its counterpart for cutting a path back.
 */
#include "core/store/data_paths.hpp"

namespace pexlor::core {

namespace {

constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_bare_drive(std::string_view path) {
    return path.size() == 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Length of the prefix that parent_path must keep: 3 for "C:\x", 2 for "C:x", 1 for "\x" and 0 for
// "x".
std::size_t root_length(std::string_view path) {
    std::size_t length = 0;
    if (path.size() >= 2 && is_bare_drive(path.substr(0, 2))) length = 2;
    if (length < path.size() && is_separator(path[length])) ++length;
    return length;
}

}  // namespace

std::string join_path(std::string_view first, std::string_view second) {
    std::string out(first);
    if (!first.empty() && !is_separator(first.back()) && !is_bare_drive(first)) out.push_back('\\');
    out.append(second);
    return out;
}

std::string parent_path(std::string_view path) {
    const std::size_t root = root_length(path);
    // For "C:\a\\b" the root is 3 and the end moves from 7 to 6 past the name, then to 4 past both
    // separators, giving "C:\a".
    std::size_t end = path.size();
    while (end > root && !is_separator(path[end - 1])) --end;  // the file name
    while (end > root && is_separator(path[end - 1])) --end;   // its separators
    return std::string(path.substr(0, end));
}

std::string data_dir(const StorePorts& ports) {
    const auto appdata = ports.appdata();
    if (!appdata) return ".";
    return join_path(*appdata, "pexlor");
}

std::string store_file_path(const StorePorts& ports) {
    const auto appdata = ports.appdata();
    if (!appdata) return std::string(store_file_name);
    return join_path(join_path(*appdata, "pexlor"), store_file_name);
}

std::string cursors_dir(const StorePorts& ports) { return join_path(data_dir(ports), "cursors"); }

std::string active_cursor_path(const StorePorts& ports) { return join_path(cursors_dir(ports), "active.json"); }

}  // namespace pexlor::core
