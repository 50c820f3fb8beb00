#include "system/cursor/cursor_backup.hpp"

#include <fmt/format.h>

#include "core/json/error_text.hpp"
#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"

namespace pexlor::system {

namespace {

using core::json::Result;

constexpr std::string_view kModeWords[] = {"scheme", "static"};

constexpr core::json::FieldKey kBackupFields[] = {
    {"mode", true},          {"valueName", true},     {"originalExists", true},
    {"originalType", true},  {"originalValue", true}, {"appliedPath", true},
};
constexpr core::json::RecordShape kBackupShape{"struct CursorBackup", core::json::ArrayForm::none, kBackupFields};

Result<CursorMode> read_mode(core::json::Reader& reader) {
    auto word = reader.read_string();
    if (!word) return std::unexpected(std::move(word.error()));
    for (std::size_t i = 0; i < std::size(kModeWords); ++i)
        if (*word == kModeWords[i]) return static_cast<CursorMode>(i);
    return std::unexpected(
        reader.error_here(fmt::format("unknown variant `{}`, expected `scheme` or `static`", *word)));
}

Result<CursorBackup> parse_backup(std::string_view text) {
    core::json::Reader reader(text);
    CursorBackup backup;
    auto ok = core::json::read_record(reader, kBackupShape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return core::json::assign(backup.mode, read_mode(reader));
            case 1: return core::json::assign(backup.valueName, reader.read_string());
            case 2: return core::json::assign(backup.originalExists, reader.read_bool());
            case 3: return core::json::assign(backup.originalType, reader.read_u32());
            case 4: return core::json::assign(backup.originalValue, reader.read_string());
            default: return core::json::assign(backup.appliedPath, reader.read_string());
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (auto finished = reader.finish(); !finished) return std::unexpected(std::move(finished.error()));
    return backup;
}

}  // namespace

std::string cursor_backup_text(const CursorBackup& backup) {
    core::json::Writer writer(core::json::Layout::pretty);
    writer.begin_object();
    writer.key("mode");
    writer.string_value(kModeWords[static_cast<std::size_t>(backup.mode)]);
    writer.key("valueName");
    writer.string_value(backup.valueName);
    writer.key("originalExists");
    writer.bool_value(backup.originalExists);
    writer.key("originalType");
    writer.unsigned_value(backup.originalType);
    writer.key("originalValue");
    writer.string_value(backup.originalValue);
    writer.key("appliedPath");
    writer.string_value(backup.appliedPath);
    writer.end_object();
    return writer.take_text();
}

std::expected<void, std::string> write_cursor_backup(const CursorBackup& backup, const core::StorePorts& ports) {
    const std::string path = core::active_cursor_path(ports);
    const std::string folder = core::parent_path(path);
    if (auto created = core::platform::create_folders(folder); !created)
        return std::unexpected(fmt::format("Could not create {}: {}", folder, created.error().message));
    // The writer cannot fail on a record of strings, a flag and a number.
    if (auto written = core::platform::replace_file(path, cursor_backup_text(backup)); !written) {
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
        if (bytes.error().not_found) return std::nullopt;
        return std::unexpected(fmt::format("Could not read {}: {}", path, bytes.error().message));
    }
    auto backup = parse_backup(*bytes);
    if (!backup) return std::unexpected(fmt::format("Could not parse {}: {}", path, backup.error()));
    return std::move(*backup);
}

std::expected<void, std::string> remove_cursor_backup(const core::StorePorts& ports) {
    auto removed = core::platform::remove_file(core::active_cursor_path(ports));
    if (!removed && !removed.error().not_found)
        return std::unexpected(fmt::format("Could not remove the cursor backup: {}", removed.error().message));
    return {};
}

}  // namespace pexlor::system
