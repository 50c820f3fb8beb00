/*
 * Supplies command tests with a starting store and lets them check the outcome on disk. The
 * builders fill a StoreData that a ShellFixture is made from; the file helpers then need that live
 * fixture, since they work in its folder and on its store file.
 */
#pragma once
// A library of three small crosshairs, picked files written into the
// fixture's folder, and the store as the file on disk says it is.
#include <fstream>
#include <string>
#include <vector>

#include "core/common/base64.hpp"
#include "core/store/records.hpp"
#include "core/store/store_data.hpp"
#include "desktop/tests/support/command_driver.hpp"

namespace pexlor::desktop::testing {

inline core::Profile small_profile(std::string id, std::string name, std::uint8_t shade = 200) {
    // 2 x 2 pixels of four bytes give 16 bytes, all equal to the shade, so different shades keep
    // the three crosshairs apart.
    const std::vector<std::uint8_t> rgba(2 * 2 * 4, shade);
    return core::Profile{.id = std::move(id), .name = std::move(name), .width = 2, .height = 2,
                         .pixels = core::base64_encode(rgba), .createdAt = 10, .updatedAt = 20};
}

inline core::StoreData three_profiles(std::string active = "b") {
    core::StoreData data;
    data.profiles = {small_profile("a", "Alpha", 10), small_profile("b", "Bravo", 20), small_profile("c", "Charlie", 30)};
    data.settings.activeProfileId = std::move(active);
    return data;
}

inline std::filesystem::path write_picked(ShellFixture& f, const std::string& name, std::string_view bytes) {
    const auto path = f.folder.path() / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a command opens the path.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::vector<std::string> stored_ids(ShellFixture& f) {
    std::vector<std::string> ids;
    // Kept in a local because the loop walks a list inside it.
    const auto file = f.store_file();
    for (const auto& profile : file["profiles"]) ids.push_back(profile["id"].get<std::string>());
    return ids;
}

}  // namespace pexlor::desktop::testing
