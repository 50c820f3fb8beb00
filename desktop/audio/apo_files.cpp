/*
 * Edits the two files that switch the audio curve on: the user's config.txt, in which only a
 * marked block is added or cut, and pexlor.txt, which that block includes. New content for either
 * is worked out in memory and goes through write_atomic, so a target is replaced by a finished
 * file rather than written in place. The first failure stops the work and comes back as text.
 */
#include "desktop/audio/apo_files.hpp"

#include <fmt/format.h>

#include "core/common/utf8.hpp"
#include "desktop/audio/windows_path.hpp"

namespace pexlor::desktop::audio {
namespace {

std::string folder_missing(const std::string& folder) {
    return fmt::format("The Equalizer APO config folder was not found at {}.", folder);
}

bool is_folder(ApoFilePort& files, const std::string& path) { return files.kind(path, true) == PathKind::folder; }
bool is_file(ApoFilePort& files, const std::string& path) { return files.kind(path, true) == PathKind::file; }

// Target config.txt with process id 42 and suffix tmp gives .config.txt.42.tmp; a name that is
// empty or not valid UTF-8 is replaced by pexlor.
std::string sibling_name(std::string_view target, std::uint32_t pid, std::string_view suffix) {
    auto name = file_name(target);
    if (name.empty() || !core::is_valid_utf8(name)) name = "pexlor";
    return fmt::format(".{}.{}.{}", name, pid, suffix);
}

}  // namespace

std::optional<ApoPaths> apo_paths(const ApoStatus& status) {
    if (!status.configPath) return std::nullopt;
    const auto& dir = *status.configPath;
    return ApoPaths{dir, join_path(dir, "config.txt"), join_path(dir, "pexlor.txt"), join_path(dir, "pexlor.txt.bak")};
}

FileOutcome write_atomic(ApoFilePort& files, const std::string& target, std::string_view bytes) {
    const auto parent = parent_folder(target);
    if (!parent) return std::unexpected(fmt::format("{} has no parent folder", target));
    if (!is_folder(files, *parent)) return std::unexpected(fmt::format("the audio config folder was not found at {}", *parent));
    const auto pid = files.process_id();
    // The temporary file sits in the target's own folder so that the replace is a rename within
    // one volume.
    const auto temporary = join_path(*parent, sibling_name(target, pid, "tmp"));
    if (auto written = files.write(temporary, bytes); !written) {
        (void)files.remove(temporary);
        return std::unexpected(fmt::format("could not write {}: {}", temporary, written.error()));
    }
    auto replaced = files.move_replace(temporary, target);
    if (replaced) return {};
    const auto first_error = replaced.error();
    // Looks at the name itself, not through a link, so a link to nothing still counts as a target.
    // With no old file to put aside, the fallback has nothing to offer.
    if (files.kind(target, false) == PathKind::none) {
        (void)files.remove(temporary);
        return std::unexpected(fmt::format("could not replace {}: {}", target, first_error));
    }
    // The fallback never deletes the old file: it stands aside until the new one is in place.
    const auto aside = join_path(*parent, sibling_name(target, pid, "old"));
    (void)files.remove(aside);
    // Needs the aside name to be free, which is why a leftover with that name was removed just
    // before.
    if (auto moved = files.move_no_replace(target, aside); !moved) {
        (void)files.remove(temporary);
        return std::unexpected(fmt::format("could not replace {}: {}; {}", target, first_error, moved.error()));
    }
    if (auto second = files.move_no_replace(temporary, target); !second) {
        // Puts the old content back under its name; only when that worked may the new content be
        // dropped.
        if (files.move_no_replace(aside, target)) {
            (void)files.remove(temporary);
            return std::unexpected(fmt::format("could not replace {}: {}", target, second.error()));
        }
        // Neither name holds the target now; both contents stay on disk beside it.
        return std::unexpected(fmt::format("could not replace {}: {}; the old content is in {} and the new in {}",
                                           target, second.error(), aside, temporary));
    }
    (void)files.remove(aside);
    return {};
}

std::expected<std::string, std::string> read_config_text(ApoFilePort& files, const std::string& path) {
    auto bytes = files.read(path);
    if (bytes) return std::move(*bytes);
    if (bytes.error().not_found) return std::string();
    return std::unexpected(fmt::format("could not read {}: {}", path, bytes.error().message));
}

FileOutcome write_config_file(ApoFilePort& files, const ApoPaths& paths, std::string_view bytes) {
    if (!is_folder(files, paths.config_dir)) return std::unexpected(folder_missing(paths.config_dir));
    // Equal bytes need no write; an old file that cannot be read counts as different.
    if (auto old = files.read(paths.config_txt); old && *old == bytes) return {};
    return write_atomic(files, paths.config_txt, bytes);
}

FileOutcome write_own_config(ApoFilePort& files, const ApoPaths& paths, std::string_view text) {
    if (!is_folder(files, paths.config_dir)) return std::unexpected(folder_missing(paths.config_dir));
    if (auto old = files.read(paths.include_file); old && core::is_valid_utf8(*old) && *old == text) return {};
    // The backup comes before the write, and a failed copy stops here with pexlor.txt untouched. A
    // text equal to the current one has already returned, so it does not push the older version
    // out of the backup.
    if (is_file(files, paths.include_file)) {
        if (auto copied = files.copy_replace(paths.include_file, paths.backup_file); !copied)
            return std::unexpected(fmt::format("could not back up {}: {}", paths.include_file, copied.error()));
    }
    return write_atomic(files, paths.include_file, text);
}

FileOutcome ensure_include(ApoFilePort& files, const ApoPaths& paths) {
    if (!is_folder(files, paths.config_dir)) return std::unexpected(folder_missing(paths.config_dir));
    auto content = read_config_text(files, paths.config_txt);
    if (!content) return std::unexpected(std::move(content.error()));
    if (content->find(kStartMarker) != std::string::npos) return {};
    std::string updated = std::move(*content);
    // Leaves a blank line before the block: "a" and "a\n" both become "a\n\n", while an empty file
    // starts with the block.
    if (!updated.empty()) {
        if (!updated.ends_with('\n')) updated += '\n';
        if (!updated.ends_with("\n\n")) updated += '\n';
    }
    updated += kIncludeBlock;
    return write_config_file(files, paths, updated);
}

FileOutcome remove_include(ApoFilePort& files, const ApoPaths& paths) {
    // Not being able to read config.txt is no proof that the block is gone.
    auto content = read_config_text(files, paths.config_txt);
    if (!content) return std::unexpected(std::move(content.error()));
    const auto start = content->find(kStartMarker);
    // Nothing to do only when both traces are absent; a pexlor.txt left without its block is still
    // made neutral below.
    if (start == std::string::npos && !is_file(files, paths.include_file)) return {};
    if (start != std::string::npos) {
        const auto end = content->find(kEndMarker, start);
        if (end == std::string::npos)
            return std::unexpected(std::string("the Pexlor Audio include block in config.txt is malformed"));
        // The cut covers whole lines. For "a\n\n" followed by the block and "b", start is 3, the
        // line feed before it is at 2 and cut_from is 3, which leaves "a\n\nb". The test for 0
        // keeps start - 1 from wrapping round.
        const auto line_feed_before = start == 0 ? std::string::npos : content->rfind('\n', start - 1);
        const auto cut_from = line_feed_before == std::string::npos ? 0 : line_feed_before + 1;
        const auto line_feed_after = content->find('\n', end);
        const auto cut_to = line_feed_after == std::string::npos ? content->size() : line_feed_after + 1;
        const auto cut = content->substr(0, cut_from) + content->substr(cut_to);
        if (auto written = write_config_file(files, paths, cut); !written) return written;
    }
    // Runs after config.txt is written, so a failure there leaves pexlor.txt as it was.
    return write_own_config(files, paths, kNeutralConfig);
}

}  // namespace pexlor::desktop::audio
