#pragma once
// Joining and splitting UTF-8 paths in Windows form ("\" or "/").
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop::audio {

std::string join_path(std::string_view folder, std::string_view name);
// None for a path without a separator.
std::optional<std::string> parent_folder(std::string_view path);
std::string_view file_name(std::string_view path);

}  // namespace pexlor::desktop::audio
