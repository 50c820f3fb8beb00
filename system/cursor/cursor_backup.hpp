#pragma once
// The on-disk way back from a replaced arrow pointer: cursors\active.json.
// Written before the registry is touched and removed only once the user's
// pointer is back, so a crash or a killed process never loses it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/store/store_ports.hpp"

namespace pexlor::system {

enum class CursorMode { Scheme, Static };

struct CursorBackup {
    CursorMode mode = CursorMode::Scheme;
    std::string valueName = "Arrow";
    bool originalExists = false;
    std::uint32_t originalType = 2;  // REG_EXPAND_SZ when the value was absent
    std::string originalValue;
    std::string appliedPath;

    friend bool operator==(const CursorBackup&, const CursorBackup&) = default;
};

// The file's text: the six keys in field order, two-space indent, no final line break.
std::string cursor_backup_text(const CursorBackup& backup);

// Written to a flushed temporary sibling (active.json.tmp) and put in place in
// one step, so a failure leaves the previous backup as it was.
std::expected<void, std::string> write_cursor_backup(const CursorBackup& backup, const core::StorePorts& ports);
// None when there is no backup file.
std::expected<std::optional<CursorBackup>, std::string> read_cursor_backup(const core::StorePorts& ports);
// A missing file counts as removed.
std::expected<void, std::string> remove_cursor_backup(const core::StorePorts& ports);

}  // namespace pexlor::system
