/*
 * Keeps asset files in one folder and finds them by plain name. Reading and deleting both go
 * through asset_path, which checks the name before it builds a path. Saving takes no name from the
 * caller: it makes one from a fresh id and a filtered extension, and returns it for later use with
 * the other functions.
 */
#include "core/store/assets.hpp"

#include <fmt/format.h>

#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/record_id.hpp"

namespace pexlor::core {

namespace {

std::string assets_dir(const StorePorts& ports) { return join_path(data_dir(ports), "assets"); }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Looks only at the part before the first dot, without its trailing spaces and in lower case: "Nul
// .tar.gz" becomes "Nul ", then "Nul", then "nul", and counts as a device.
bool is_device_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string folded;
    for (const char c : stem) folded.push_back(lower(c));
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (folded == device) return true;
    // At least four bytes are needed, so "com" alone is an ordinary name. "com1" leaves "1" and
    // matches; "com10" leaves "10" and does not. A superscript digit takes two bytes in UTF-8,
    // hence the comparison as text.
    if (folded.size() < 4 || (!folded.starts_with("com") && !folded.starts_with("lpt"))) return false;
    const std::string_view number = std::string_view(folded).substr(3);
    // A digit, or the superscripts 1, 2 and 3 that Windows also takes.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" || number == "\xc2\xb2" ||
           number == "\xc2\xb3";
}

}  // namespace

// The set of forbidden characters is given an explicit length of 4, since a view made from the
// bare literal would end before the NUL and let it through.
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The system reads a name only up to a NUL: "x.png\0" would name x.png.
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    return !is_device_name(name);
}

// The extension is kept whole or dropped whole, never shortened: "..PNG" gives "PNG" with its case
// unchanged, while "tar.gz" gives nothing because of the inner dot.
std::string asset_extension(std::string_view extension) {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty() || extension.size() > 16) return {};
    for (const char c : extension)
        if (!is_ascii_alnum(c)) return {};
    return std::string(extension);
}

// Only builds the path; whether the file exists shows when it is used.
std::expected<std::string, std::string> asset_path(std::string_view name, const StorePorts& ports) {
    if (!is_plain_file_name(name)) return std::unexpected(std::string(invalid_asset_name));
    return join_path(assets_dir(ports), name);
}

std::expected<std::vector<std::uint8_t>, std::string> read_asset(std::string_view name, const StorePorts& ports) {
    auto path = asset_path(name, ports);
    if (!path) return std::unexpected(std::move(path.error()));
    auto bytes = platform::read_file(*path);
    if (!bytes) return std::unexpected(std::move(bytes.error().message));
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::expected<void, std::string> delete_asset(std::string_view name, const StorePorts& ports) {
    auto path = asset_path(name, ports);
    if (!path) return std::unexpected(std::move(path.error()));
    (void)platform::remove_file(*path);
    return {};
}

// The folder is created first, so the first save works in a fresh data folder. The name is
// returned only after the write has succeeded, so a failed save hands out no name.
std::expected<std::string, std::string> save_asset(std::span<const std::uint8_t> bytes, std::string_view extension,
                                                   const StorePorts& ports) {
    const std::string folder = assets_dir(ports);
    if (auto made = platform::create_folders(folder); !made)
        return std::unexpected(fmt::format("Could not create the assets folder: {}", made.error().message));
    std::string name = new_id(ports);
    // The dot is added only with an extension that passed the filter, because a name ending in a
    // dot would be refused by is_plain_file_name later.
    if (const std::string kept = asset_extension(extension); !kept.empty()) name += "." + kept;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = platform::replace_file(join_path(folder, name), content); !written)
        return std::unexpected(fmt::format("Could not save the asset: {}", written.error().message));
    return name;
}

}  // namespace pexlor::core
