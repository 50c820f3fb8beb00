#pragma once
// The files of picture and sound binds, in the data folder's `assets`
// folder. A bind names its file by one plain file name; any other name (a
// folder part, a drive, "." or "..") is refused before a file is touched, so
// a stored name can never reach outside the folder.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_ports.hpp"

namespace pexlor::core {

inline constexpr std::string_view invalid_asset_name = "invalid asset name";

// Not empty, no "\", "/", ":" or NUL, not "." or "..", and nothing Windows reads
// as another file: no trailing dot or space ("x." opens "x") and no device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$) as the stem,
// in any letter case and with any extension ("nul.png" is NUL).
bool is_plain_file_name(std::string_view name);

// The extension an asset file gets: without its leading dots, kept only when
// it is 1 to 16 ASCII letters and digits; empty otherwise.
std::string asset_extension(std::string_view extension);

std::expected<std::string, std::string> asset_path(std::string_view name,
                                                   const StorePorts& ports = system_store_ports());
std::expected<std::vector<std::uint8_t>, std::string> read_asset(std::string_view name,
                                                                 const StorePorts& ports = system_store_ports());
// Deletes the named file; a file that cannot be deleted (or is missing) is
// not an error, an invalid name is.
std::expected<void, std::string> delete_asset(std::string_view name, const StorePorts& ports = system_store_ports());
// Writes a new file named by a fresh id and the extension; gives its name.
std::expected<std::string, std::string> save_asset(std::span<const std::uint8_t> bytes, std::string_view extension,
                                                   const StorePorts& ports = system_store_ports());

}  // namespace pexlor::core
