#pragma once
// The pointer files the system owns: "active-" + 16 hex digits + ".cur" or
// ".ani", directly in the cursors folder. Nothing else is ever deleted.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/store/store_ports.hpp"

namespace pexlor::system {

// "active-{hash}.{extension}": SipHash-1-3 (zero key) over the byte count as
// 8 bytes little-endian and then the bytes, so one pointer keeps one name.
std::string managed_cursor_file_name(std::span<const std::uint8_t> bytes, std::string_view extension);

// The parent is the cursors folder, component by component ("\" and "/" both
// separate, case kept); the name starts with "active-" and ends in ".cur" or
// ".ani" (ASCII case ignored), with no NUL. The file itself is not looked at.
bool is_inside_cursor_folder(std::string_view path, const core::StorePorts& ports);

// Deletes a managed file (a missing one is fine); refuses any other path.
// Failures are logged.
void delete_managed_cursor_file(std::string_view path, const core::StorePorts& ports);

// Deletes every managed file left in the cursors folder; what cannot be
// listed or deleted is left.
void clear_stale_cursor_files(const core::StorePorts& ports);

}  // namespace pexlor::system
