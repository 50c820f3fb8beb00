#include "core/store/assets.hpp"

#include <fmt/format.h>

#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/record_id.hpp"

namespace pexlor::core {

namespace {

std::string assets_dir(const StorePorts& ports) { return join_path(data_dir(ports), "assets"); }

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

std::string asset_extension(std::string_view extension) {
    while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty() || extension.size() > 16) return {};
    for (const char c : extension)
        if (!is_ascii_alnum(c)) return {};
    return std::string(extension);
}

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

std::expected<std::string, std::string> save_asset(std::span<const std::uint8_t> bytes, std::string_view extension,
                                                   const StorePorts& ports) {
    const std::string folder = assets_dir(ports);
    if (auto made = platform::create_folders(folder); !made)
        return std::unexpected(fmt::format("Could not create the assets folder: {}", made.error().message));
    std::string name = new_id(ports);
    if (const std::string kept = asset_extension(extension); !kept.empty()) name += "." + kept;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = platform::replace_file(join_path(folder, name), content); !written)
        return std::unexpected(fmt::format("Could not save the asset: {}", written.error().message));
    return name;
}

}  // namespace pexlor::core
