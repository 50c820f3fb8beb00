#pragma once
// The Arrow value of the user's cursor scheme, read, written and put back,
// over the CursorSystem port. Only used under the pointer lock.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "system/cursor/cursor_backup.hpp"
#include "system/cursor/cursor_system.hpp"

namespace pexlor::system {

struct ArrowValue {
    std::string text;
    std::uint32_t type = kRegExpandSz;

    friend bool operator==(const ArrowValue&, const ArrowValue&) = default;
};

// None when the value is absent. The text ends at its first NUL; an unpaired
// surrogate reads as U+FFFD. A value that keeps growing fails after three reads.
std::expected<std::optional<ArrowValue>, std::string> read_arrow_value(CursorSystem& system);
// Without text the value is deleted (a missing value is fine).
std::expected<void, std::string> write_arrow_value(CursorSystem& system, const std::optional<std::string>& text,
                                                   std::uint32_t type);
// Puts the backup's value back, but only while Arrow still names the applied
// file (ASCII case ignored): a pointer the user chose since is left alone.
std::expected<void, std::string> restore_arrow_value(CursorSystem& system, const CursorBackup& backup);
std::expected<void, std::string> reload_cursor_scheme(CursorSystem& system);
// The pointer for this Windows session only; nothing is written to the registry.
std::expected<void, std::string> set_session_cursor(CursorSystem& system, const std::string& path);
// A real standard arrow for the session: the default scheme's file, else a
// copy of the shared one.
std::expected<void, std::string> set_standard_session_cursor(CursorSystem& system);
enum class SessionPointer { users_file, standard_arrow };
// The backup's own pointer file for the session (its %NAME% parts expanded
// when it was stored as REG_EXPAND_SZ); without one, or when it does not
// load, the standard arrow.
std::expected<SessionPointer, std::string> put_back_session_pointer(CursorSystem& system, const CursorBackup& backup);

// REG_SZ and REG_EXPAND_SZ are kept; any other type becomes REG_EXPAND_SZ.
constexpr std::uint32_t string_value_type(std::uint32_t type) {
    return type == kRegSz || type == kRegExpandSz ? type : kRegExpandSz;
}

// The registry's UTF-16 text, to its first NUL.
std::string utf16_value_text(std::span<const std::uint8_t> data);
// UTF-16 little-endian with a terminating NUL, as RegSetValueExW takes it.
std::vector<std::uint8_t> utf16_value_bytes(std::string_view text);
std::u16string utf16_text(std::string_view text);

}  // namespace pexlor::system
