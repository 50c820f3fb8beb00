/*
 * Keeps the record of the replaced pointer as a JSON file whose path comes from the store ports.
 * One table of field codecs drives both directions: cursor_backup_text writes through it and
 * read_cursor_backup parses through it. Writing makes the folder first and then replaces the file.
 * Reading tells a missing file, which is an empty result, from one that cannot be read or parsed,
 * which is an error.
 */
#include "system/cursor/cursor_backup.hpp"

#include <fmt/format.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/field_codec.hpp"
#include "core/store/platform_files.hpp"

namespace pexlor::system {

using core::json::Result;
using core::settings_codec::required;
using core::settings_codec::text_field;

namespace {

// Indexed by the value of CursorMode, so the order must match the enum: scheme is 0 and static is
// 1. A new mode needs its word at the same position.
constexpr std::string_view kModeWords[] = {"scheme", "static"};

}  // namespace

// The mode's own kind, where its row finds it.
static Result<void> read_into(core::json::Reader& reader, CursorMode& mode) {
    auto word = reader.read_string();
    if (!word) return std::unexpected(std::move(word.error()));
    // The match is exact and case-sensitive: "static" is found at index 1 and becomes
    // CursorMode::Static, while "Static" is refused. An unknown word leaves mode as it was.
    for (std::size_t i = 0; i < std::size(kModeWords); ++i)
        if (*word == kModeWords[i]) {
            mode = static_cast<CursorMode>(i);
            return {};
        }
    return std::unexpected(
        reader.error_here(fmt::format("unknown variant `{}`, expected `scheme` or `static`", *word)));
}

static void write_into(core::json::Writer& writer, CursorMode mode) {
    // The mode is used as an index without a check, so it must be one of the declared enumerators.
    writer.string_value(kModeWords[static_cast<std::size_t>(mode)]);
}

namespace {

// The strings are the keys on disk. Changing one changes the format, and backups written before it
// would no longer match.
constexpr std::array kBackupCodecs{
    required(text_field<&CursorBackup::mode>("mode")),
    required(text_field<&CursorBackup::valueName>("valueName")),
    required(text_field<&CursorBackup::originalExists>("originalExists")),
    required(text_field<&CursorBackup::originalType>("originalType")),
    required(text_field<&CursorBackup::originalValue>("originalValue")),
    required(text_field<&CursorBackup::appliedPath>("appliedPath")),
};
constexpr auto kBackupKeys = core::settings_codec::keys_of(kBackupCodecs);
// The key list is derived from the codec table, so a field added there needs no second entry here.
constexpr core::json::RecordShape kBackupShape{"struct CursorBackup", core::json::ArrayForm::none, kBackupKeys};

}  // namespace

std::string cursor_backup_text(const CursorBackup& backup) {
    core::json::Writer writer(core::json::Layout::pretty);
    core::settings_codec::write_fields(writer, kBackupCodecs, backup, CursorBackup{});
    return writer.take_text();
}

std::expected<void, std::string> write_cursor_backup(const CursorBackup& backup, const core::StorePorts& ports) {
    const std::string path = core::active_cursor_path(ports);
    const std::string folder = core::parent_path(path);
    if (auto created = core::platform::create_folders(folder); !created)
        return std::unexpected(fmt::format("Could not create {}: {}", folder, created.error().message));
    // The writer cannot fail on a record of strings, a flag and a number.
    if (auto written = core::platform::replace_file(path, cursor_backup_text(backup)); !written) {
        // The flag tells which step failed, so the message names the right file: the final path
        // when the rename failed, the .tmp sibling when the contents could not be written.
        if (written.error().at_rename)
            return std::unexpected(fmt::format("Could not finalize {}: {}", path, written.error().message));
        return std::unexpected(fmt::format("Could not write {}.tmp: {}", path, written.error().message));
    }
    return {};
}

std::expected<std::optional<CursorBackup>, std::string> read_cursor_backup(const core::StorePorts& ports) {
    const std::string path = core::active_cursor_path(ports);
    auto bytes = core::platform::read_file(path);
    if (!bytes) {
        // Only a file that is really missing means there is no backup. Any other failure is
        // reported, since a caller that took it for no backup would lose the user's original
        // pointer settings.
        if (bytes.error().not_found) return std::nullopt;
        return std::unexpected(fmt::format("Could not read {}: {}", path, bytes.error().message));
    }
    auto backup = core::settings_codec::read_record_text(*bytes, kBackupCodecs, kBackupShape);
    // Damaged text is also an error and not an empty result, so the file stays in place and the
    // caller learns of it.
    if (!backup) return std::unexpected(fmt::format("Could not parse {}: {}", path, backup.error()));
    return std::move(*backup);
}

std::expected<void, std::string> remove_cursor_backup(const core::StorePorts& ports) {
    auto removed = core::platform::remove_file(core::active_cursor_path(ports));
    // Removing twice therefore succeeds, and only a file that exists but could not be removed is
    // reported.
    if (!removed && !removed.error().not_found)
        return std::unexpected(fmt::format("Could not remove the cursor backup: {}", removed.error().message));
    return {};
}

}  // namespace pexlor::system
