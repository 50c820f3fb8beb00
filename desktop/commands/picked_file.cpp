/*
 * Turns a picked path into text and its file into bytes for the commands. pick_and_read runs the
 * dialog, reads through read_picked_file and answers the call itself when either step yields
 * nothing, so a caller simply returns on none. Names go through native_text, which always yields
 * UTF-8, and then through split_file_name.
 */
#include "desktop/commands/picked_file.hpp"

#include <fmt/format.h>

#include "core/common/utf16.hpp"
#include "core/common/utf8.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/file_dialogs.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

namespace {

// Bytes that are no UTF-8 become U+FFFD, one per byte.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (core::decode_utf8_at(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
        } else {
            core::append_utf8(out, 0xFFFD);
            // Goes on one byte after the start, wherever the decoder left pos, so the loop always
            // advances: the bytes 'a', FF, 'b' give "a", U+FFFD, "b".
            pos = start + 1;
        }
    }
    return out;
}

std::string native_text(const std::filesystem::path::string_type& native) {
    // Two-byte path characters, as on Windows, are read as UTF-16; elsewhere the bytes are taken
    // as UTF-8.
    if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
        return core::utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
    } else {
        return lossy_utf8(std::string_view(reinterpret_cast<const char*>(native.data()), native.size()));
    }
}

}  // namespace

FileNameParts split_file_name(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    // For "a.b.png" the last dot is at 3, which gives "a.b" and "png".
    if (dot == std::string_view::npos || dot == 0) return {std::string(file_name), std::nullopt};
    return {std::string(file_name.substr(0, dot)), std::string(file_name.substr(dot + 1))};
}

std::string file_name_text(const std::filesystem::path& path) { return native_text(path.filename().native()); }

std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

std::string record_name_for(const std::filesystem::path& path, std::string_view fallback) {
    const auto name = file_name_text(path);
    if (name.empty()) return std::string(fallback);
    return split_file_name(name).name;
}

std::expected<std::string, std::string> read_picked_file(const std::filesystem::path& path, std::uint64_t limit) {
    auto bytes = core::platform::read_file_at(path, limit);
    if (bytes) return std::move(*bytes);
    // The shift turns bytes into MiB, so 67108864 reads as 64; a limit between whole MiB is
    // rounded down in the message.
    if (bytes.error().too_large)
        return std::unexpected(fmt::format("Could not read file: the file is larger than {} MiB", limit >> 20));
    return std::unexpected(fmt::format("Could not read file: {}", bytes.error().message));
}

std::string_view without_byte_order_mark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

std::optional<PickedFile> pick_and_read(CommandCall& call, const OpenFileDialog& dialog, std::uint64_t limit) {
    auto path = call.services().file_dialogs().open_file(dialog);
    if (!path) {
        call.resolve(nullptr);
        return std::nullopt;
    }
    auto bytes = read_picked_file(*path, limit);
    if (!bytes) {
        call.resolve(error_answer(bytes.error()));
        return std::nullopt;
    }
    return PickedFile{std::move(*path), std::move(*bytes)};
}

std::expected<std::string_view, std::string> picked_text(std::string_view bytes, std::string_view not_text) {
    // The whole input is checked before the mark is dropped. The result is a view, so the bytes
    // must outlive it.
    if (!core::is_valid_utf8(bytes)) return std::unexpected(std::string(not_text));
    return without_byte_order_mark(bytes);
}

}  // namespace pexlor::desktop
