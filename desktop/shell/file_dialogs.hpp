#pragma once
// The native open and save dialogs the commands show: a title and named
// extension filters, no owner window and no starting folder. Each gives the
// chosen path exactly as the system names it, or none when cancelled.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pexlor::desktop {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot

    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenFileDialog {
    std::string title;
    std::vector<FileFilter> filters;
};

struct SaveFileDialog {
    std::string title;
    std::string file_name;  // pre-filled
    std::vector<FileFilter> filters;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // One file; a dialog that cannot be shown counts as cancelled.
    virtual std::optional<std::filesystem::path> open_file(const OpenFileDialog& dialog) = 0;
    virtual std::optional<std::filesystem::path> save_file(const SaveFileDialog& dialog) = 0;
};

// Where no dialog can be shown: every dialog is cancelled.
class NoFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const OpenFileDialog&) override { return std::nullopt; }
    std::optional<std::filesystem::path> save_file(const SaveFileDialog&) override { return std::nullopt; }
};

}  // namespace pexlor::desktop
