#pragma once
// The store on disk. Loading never loses the user's file: only a missing
// file gives silent defaults; a file that cannot be read or parsed is moved
// aside to a sibling before anything is written, and when it cannot be
// moved this run refuses to overwrite it. Saving replaces the file in one
// step, so a crash or a full disk leaves the previous file whole.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/store/store_data.hpp"
#include "core/store/store_ports.hpp"

namespace pexlor::core {

struct Store {
    std::string path;
    StoreData data;
    // Set when the file at `path` could not be used and could not be moved
    // aside: save_store then writes nothing, and says why.
    std::optional<std::string> overwrite_refused;
};

enum class StoreLoadStatus {
    loaded,        // the file was read
    missing,       // no file: defaults
    moved_aside,   // unusable: kept at `moved_to`, defaults
    left_in_place, // unusable and could not be moved: defaults, not overwritten this run
    in_use         // another program holds it locked: left alone, defaults, not overwritten this run
};

// What load_store found, for the start-up code to log (core does not log).
struct StoreLoad {
    Store store;
    StoreLoadStatus status = StoreLoadStatus::loaded;
    std::string problem;     // why the file could not be used
    std::string moved_to;    // moved_aside
    std::string move_error;  // left_in_place: why it could not be moved
};

StoreLoad load_store(const std::string& path, const StorePorts& ports = system_store_ports());

// A warning line for the moved_aside, left_in_place and in_use outcomes; none otherwise.
std::optional<std::string> store_load_warning(const StoreLoad& load);

// What save_store wrote in place of what it was given, for the saver to log.
struct StoreSave {
    std::vector<std::string> substituted_paths;  // float fields not finite, saved as their defaults
};

// Creates the file's folder and replaces the file with the whole text.
// Errors: the folder's or the write's system error, a text that cannot be
// written (nothing is written), or the refusal above.
std::expected<StoreSave, std::string> save_store(const Store& store);

// save_store in its two steps, so a saver that shares the store can encode
// while it holds the store and write the file once it has let go (writing a
// large store takes longer than encoding it). The caller keeps the saves in
// order: each written before the next is encoded.
struct PreparedStoreSave {
    std::string path;
    std::string text;
    StoreSave save;
};
std::expected<PreparedStoreSave, std::string> prepare_store_save(const Store& store);
std::expected<StoreSave, std::string> write_store_save(const PreparedStoreSave& prepared);

// One warning line naming the substituted fields; none when there were none.
std::optional<std::string> store_save_warning(const StoreSave& save);

}  // namespace pexlor::core
