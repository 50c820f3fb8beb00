#pragma once
// Where the store's files lie. Paths are UTF-8 texts joined by the Windows
// rules on every build: "\" and "/" both separate, a drive ("C:") is a
// prefix of its own, and "\" goes between two parts unless the first is
// empty or already ends in a separator (or is a bare drive).
#include <string>
#include <string_view>

#include "core/store/store_ports.hpp"

namespace pexlor::core {

inline constexpr std::string_view store_file_name = "pexlor-store.json";

std::string join_path(std::string_view first, std::string_view second);
// The folder part of a path ("" for a bare file name, "C:\" for "C:\x").
std::string parent_path(std::string_view path);

// APPDATA\pexlor\pexlor-store.json; pexlor-store.json when APPDATA is unset
// or not valid Unicode.
std::string store_file_path(const StorePorts& ports = system_store_ports());
// APPDATA\pexlor; "." when APPDATA is unset or not valid Unicode.
std::string data_dir(const StorePorts& ports = system_store_ports());
std::string cursors_dir(const StorePorts& ports = system_store_ports());
std::string active_cursor_path(const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
