/*
 * Loads the store file, keeps an unusable one from being overwritten, and saves the store in two
 * steps. Loading maps the file, checks its encoding and parses it; each outcome sets a status, and
 * data stays at its defaults unless parsing succeeded. Where the old file has to stay in place,
 * the load sets `overwrite_refused`, and preparing a save checks that first. A save encodes the
 * store into a prepared text, then creates the folder and replaces the file. The two warning
 * functions turn the results into lines for the caller to log.
 */
#include "core/store/store_file.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/common/utf8.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/record_id.hpp"
#include "core/store/store_text.hpp"

namespace pexlor::core {

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
// Bounds the search for a free name: the last one tried ends in "-100".
constexpr int max_aside_attempts = 100;

// Moves the unusable file to "<path>.unreadable-<ms>" (then "-2", "-3", ...
// when that name is taken).
void move_aside(StoreLoad& load, const std::string& path, const StorePorts& ports) {
    const std::string base = fmt::format("{}.unreadable-{}", path, now_ms(ports));
    std::string error = "no free name beside it";
    // If all the names are taken the loop ends with `error` still holding its first text, which
    // then becomes the reason given.
    for (int attempt = 1; attempt <= max_aside_attempts; ++attempt) {
        const std::string target = attempt == 1 ? base : fmt::format("{}-{}", base, attempt);
        auto taken = platform::exists(target);
        // Not knowing whether a name is taken ends the search, since the same system error would
        // probably meet the next name too.
        if (!taken) {
            error = taken.error().message;
            break;
        }
        if (*taken) continue;
        // The move itself refuses an existing target, so a file that appears after the check above
        // is not replaced. Such a failure is final and is not retried under the next number.
        auto moved = platform::move_file_no_replace(path, target);
        if (moved) {
            load.status = StoreLoadStatus::moved_aside;
            load.moved_to = target;
            return;
        }
        error = moved.error().message;
        break;
    }
    load.status = StoreLoadStatus::left_in_place;
    load.move_error = error;
    load.store.overwrite_refused = fmt::format(
        "the store file {} could not be read ({}) nor moved aside ({}); it is kept as it is", path, load.problem, error);
}

}  // namespace

StoreLoad load_store(const std::string& path, const StorePorts& ports) {
    StoreLoad load;
    load.store.path = path;
    auto bytes = platform::map_file(path);
    if (!bytes) {
        // A missing file is no problem to report: `overwrite_refused` stays unset, so the first
        // save can create it.
        if (bytes.error().not_found) {
            load.status = StoreLoadStatus::missing;
            return load;
        }
        load.problem = bytes.error().message;
        // Held by another program for a while: the file is fine, so it is
        // neither moved nor overwritten.
        if (bytes.error().in_use) {
            load.status = StoreLoadStatus::in_use;
            load.store.overwrite_refused = fmt::format(
                "the store file {} is in use by another program ({}); the defaults are used and it is not written this run", path,
                load.problem);
            return load;
        }
    } else {
        std::string_view text = bytes->view();
        // The parser gets the text after the byte order mark, but page offsets count from the
        // start of the file, so the skipped length is kept.
        const std::size_t skipped = text.starts_with(utf8_bom) ? utf8_bom.size() : 0;
        text.remove_prefix(skipped);
        // Each Base64 text is copied into its record, so the reader lets go
        // of the file's pages behind it: the mapped pages ahead shrink as
        // the records grow, and the peak stays near the file's size.
        std::size_t dropped = 0;
        // `read` counts from after the mark. With a mark of 3 bytes, a report of 4,194,304 means
        // file offset 4,194,307. `dropped` never goes back, so each call begins where the last one
        // ended.
        const auto drop_before = [&](std::size_t read) {
            bytes->drop_pages(dropped, skipped + read);
            dropped = std::max(dropped, skipped + read);
        };
        // Checked over the whole text before parsing, because the parser's progress reports let
        // pages go.
        if (!is_valid_utf8(text)) {
            load.problem = "the file is not valid UTF-8";
        } else if (auto data = read_store_json(text, drop_before); !data) {
            load.problem = std::move(data.error());
        } else {
            // The status already is `loaded`, its initial value, so success needs only the data.
            load.store.data = std::move(*data);
            return load;
        }
    }
    // Reached by a read error other than missing or in use, by bad encoding and by a parse error;
    // `problem` is set in each case.
    move_aside(load, path, ports);
    return load;
}

std::optional<std::string> store_load_warning(const StoreLoad& load) {
    switch (load.status) {
        case StoreLoadStatus::moved_aside:
            return fmt::format("the store file {} could not be read ({}); it was moved to {} and the defaults are used",
                               load.store.path, load.problem, load.moved_to);
        case StoreLoadStatus::left_in_place:
        // Both outcomes refuse to overwrite, and the refusal text already names the file and the
        // reason.
        case StoreLoadStatus::in_use: return load.store.overwrite_refused;
        default: return std::nullopt;
    }
}

std::expected<PreparedStoreSave, std::string> prepare_store_save(const Store& store) {
    // Checked before encoding, so a refused store costs no work and yields no text that could be
    // written.
    if (store.overwrite_refused) return std::unexpected(*store.overwrite_refused);
    PreparedStoreSave prepared{.path = store.path, .text = {}, .save = {}};
    // The encoder fills the list of substituted fields, which travels with the text and is handed
    // out once the file is written.
    auto text = write_store_json(store.data, &prepared.save.substituted_paths);
    if (!text) return std::unexpected(std::move(text.error()));
    prepared.text = std::move(*text);
    return prepared;
}

std::expected<StoreSave, std::string> write_store_save(const PreparedStoreSave& prepared) {
    // A path without a folder part has nothing to create.
    if (const std::string folder = parent_path(prepared.path); !folder.empty())
        if (auto made = platform::create_folders(folder); !made) return std::unexpected(made.error().message);
    if (auto written = platform::replace_file(prepared.path, prepared.text); !written)
        return std::unexpected(written.error().message);
    return prepared.save;
}

std::expected<StoreSave, std::string> save_store(const Store& store) {
    auto prepared = prepare_store_save(store);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return write_store_save(*prepared);
}

std::optional<std::string> store_save_warning(const StoreSave& save) {
    if (save.substituted_paths.empty()) return std::nullopt;
    return fmt::format("numbers that are not finite were saved as their defaults: {}", fmt::join(save.substituted_paths, ", "));
}

}  // namespace pexlor::core
