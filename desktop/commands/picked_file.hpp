#pragma once
// A file the user picked in a dialog: its name as text, the name and
// extension rules the commands share, and reading it within a limit.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexlor::desktop {

class CommandCall;
struct OpenFileDialog;

// Larger picked files are refused before they are read; a sound may be a
// long recording, so it gets more room than a picture.
inline constexpr std::uint64_t kPickedFileLimit = 64ull << 20;
inline constexpr std::uint64_t kPickedSoundLimit = 256ull << 20;

// The pictures the decoders read, for the dialogs' "Images" filters.
inline const std::vector<std::string> kPictureExtensions = {"png", "jpg", "jpeg", "bmp", "webp", "gif"};

struct FileNameParts {
    std::string name;                      // without the last extension
    std::optional<std::string> extension;  // after the last dot, as written
};

// The extension is what follows the last dot, even when empty ("a." has the
// extension ""); a name whose only dot is its first character (".png") has
// none and is kept whole.
FileNameParts split_file_name(std::string_view file_name);

// The path's last component as UTF-8, unconvertible units replaced by U+FFFD.
std::string file_name_text(const std::filesystem::path& path);
std::string path_text(const std::filesystem::path& path);

// The record name for a picked file: its name without the last extension,
// or `fallback` when the path has no file name.
std::string record_name_for(const std::filesystem::path& path, std::string_view fallback);

// The whole file at exactly that path, or "Could not read file: {}".
std::expected<std::string, std::string> read_picked_file(const std::filesystem::path& path,
                                                         std::uint64_t limit = kPickedFileLimit);

// Text editors on Windows start a file with a UTF-8 byte-order mark.
std::string_view without_byte_order_mark(std::string_view text);

struct PickedFile {
    std::filesystem::path path;
    std::string bytes;
};

// Asks for a file and reads it. None once the call is answered: null when
// nothing was picked, the read's error when it failed.
std::optional<PickedFile> pick_and_read(CommandCall& call, const OpenFileDialog& dialog,
                                        std::uint64_t limit = kPickedFileLimit);

// Picked bytes as text, a leading byte-order mark dropped; `not_text` when
// they are not UTF-8.
std::expected<std::string_view, std::string> picked_text(std::string_view bytes, std::string_view not_text);

}  // namespace pexlor::desktop
