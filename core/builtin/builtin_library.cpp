/*
 * Builds the built-in profiles from drawn shapes and embedded PNGs, and brings a stored library up
 * to the current version. Both kinds of picture pass through profile_from_raster, which gives them
 * an id and timestamps. ensure_default_profiles runs the migration first, then repairs the active
 * id, since a replaced library has new ids. The migration either replaces everything, does
 * nothing, or adds missing pictures and perhaps refreshes the built-ins. Profiles are matched to
 * built-ins by name, so changing a built-in's name changes what the migration recognises.
 */
#include "core/builtin/builtin_library.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/picture/image_decode.hpp"
#include "core/raster/raster.hpp"
#include "core/builtin/builtin_pictures.hpp"
#include "core/store/record_id.hpp"

namespace pexlor::core {

namespace {

// The names of the library that the built-ins replaced, whole.
constexpr std::array<std::string_view, 6> old_library_names{"Dot", "Cross", "Circle", "Cross + Dot", "T-Shape",
                                                            "Square"};

// The six names differ, so six profiles that include all of them hold each exactly once. One
// added, removed or renamed profile makes this false, and the library then counts as the user's
// own.
bool is_old_library(const std::vector<Profile>& profiles) {
    if (profiles.size() != old_library_names.size()) return false;
    return std::ranges::all_of(old_library_names, [&](std::string_view name) {
        return std::ranges::any_of(profiles, [&](const Profile& profile) { return profile.name == name; });
    });
}

Profile drawn_profile(const BuiltinShape& shape, const StorePorts& ports) {
    // 64 x 64 always fits in memory.
    Raster raster = *create_raster(64, 64);
    draw_shape(raster, shape.key, 0xFFFFFFFFu, shape.params);
    return profile_from_raster(std::string(shape.name), std::move(raster), ports);
}

// Compares the Base64 text, not decoded pixels. A profile with an animation never matches, even if
// its still picture is the same.
bool same_picture(const Profile& profile, const Profile& builtin) {
    return profile.width == builtin.width && profile.height == builtin.height && profile.pixels == builtin.pixels &&
           !profile.animation;
}

// Overwrites the picture in place and keeps the id and createdAt, so an activeProfileId that names
// the profile stays valid. Profiles that already match keep their updatedAt. Any other picture
// under a built-in name is lost, which is why the caller first checks that the library holds
// nothing but built-in names.
void refresh_builtins(std::vector<Profile>& profiles, const std::vector<Profile>& library, const StorePorts& ports) {
    for (const Profile& builtin : library) {
        auto found = std::ranges::find(profiles, builtin.name, &Profile::name);
        if (found == profiles.end() || same_picture(*found, builtin)) continue;
        found->width = builtin.width;
        found->height = builtin.height;
        found->pixels = builtin.pixels;
        found->animation.reset();
        found->updatedAt = now_ms(ports);
    }
}

bool holds_every_builtin_name(const std::vector<Profile>& profiles) {
    const auto present = [&](std::string_view name) {
        return std::ranges::any_of(profiles, [&](const Profile& profile) { return profile.name == name; });
    };
    return std::ranges::all_of(builtin_shapes, [&](const BuiltinShape& shape) { return present(shape.name); }) &&
           std::ranges::all_of(builtin_pictures, [&](const BuiltinPicture& picture) { return present(picture.name); });
}

// Keeps an id that still names a profile; otherwise it picks the first profile, or none when the
// list is empty. An empty list with no active id returns false, as nothing has changed.
bool repair_active_profile(StoreData& data) {
    auto& active = data.settings.activeProfileId;
    if (active && std::ranges::any_of(data.profiles, [&](const Profile& profile) { return profile.id == *active; }))
        return false;
    const auto before = active;
    if (data.profiles.empty()) active.reset();
    else active = data.profiles.front().id;
    return active != before;
}

// Whether it changed anything: every path past the version check does.
std::expected<bool, std::string> migrate_library(StoreData& data, const StorePorts& ports) {
    // An empty library is filled at any version, so deleting every profile brings the built-ins
    // back at the next migration. The old six are replaced only below the current version; a user
    // who later makes six profiles with those names keeps them.
    const bool replace_all =
        data.profiles.empty() || (data.defaultsVersion < current_defaults_version && is_old_library(data.profiles.items()));
    if (replace_all) {
        // Built before data is touched, so a picture that fails to decode leaves the stored
        // profiles as they were.
        auto library = default_shape_profiles(ports);
        if (!library) return std::unexpected(std::move(library.error()));
        data.profiles = ProfileList(std::move(*library));
        data.defaultsVersion = current_defaults_version;
        return true;
    }
    if (data.defaultsVersion >= current_defaults_version) return false;

    auto pictures = default_preset_profiles(ports);
    if (!pictures) return std::unexpected(std::move(pictures.error()));
    // A picture whose name is already taken is not added, whatever the existing profile looks
    // like.
    std::set<std::string> names;
    for (const Profile& profile : data.profiles) names.insert(profile.name);
    for (Profile& picture : *pictures)
        if (!names.contains(picture.name)) data.profiles.push_back(std::move(picture));
    data.defaultsVersion = current_defaults_version;

    // Counted after the additions: 10 shapes and 14 pictures make 24. The built-in names are all
    // different, so 24 profiles holding each name leave no room for one of the user's own. With
    // even one extra profile the refresh is skipped and existing pictures stay as they are.
    if (data.profiles.size() != builtin_shapes.size() + builtin_pictures.size() ||
        !holds_every_builtin_name(data.profiles.items()))
        return true;
    // The pictures decoded above may have been moved into data, so the refresh compares against a
    // newly built library.
    auto library = default_shape_profiles(ports);
    if (!library) return std::unexpected(std::move(library.error()));
    refresh_builtins(data.profiles.edit(), *library, ports);
    return true;
}

}  // namespace

Profile profile_from_raster(std::string name, Raster raster, const StorePorts& ports) {
    const std::uint64_t time = now_ms(ports);
    Profile profile;
    profile.id = new_id(ports);
    profile.name = std::move(name);
    profile.width = raster.width;
    profile.height = raster.height;
    profile.pixels = raster_to_base64(raster);
    profile.createdAt = time;
    profile.updatedAt = time;
    return profile;
}

std::expected<Profile, std::string> builtin_picture_profile(std::string_view name, std::span<const std::uint8_t> png,
                                                            const StorePorts& ports) {
    auto raster = decode_image_512(png);
    if (!raster)
        return std::unexpected(fmt::format("built-in crosshair \"{}\" does not decode: {}", name, raster.error()));
    return profile_from_raster(std::string(name), std::move(*raster), ports);
}

std::expected<std::vector<Profile>, std::string> default_preset_profiles(const StorePorts& ports) {
    std::vector<Profile> profiles;
    profiles.reserve(builtin_pictures.size());
    for (const BuiltinPicture& picture : builtin_pictures) {
        auto profile = builtin_picture_profile(picture.name, builtin_picture_png(picture.file), ports);
        if (!profile) return std::unexpected(std::move(profile.error()));
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

std::expected<std::vector<Profile>, std::string> default_shape_profiles(const StorePorts& ports) {
    std::vector<Profile> profiles;
    profiles.reserve(builtin_shapes.size() + builtin_pictures.size());
    for (const BuiltinShape& shape : builtin_shapes) profiles.push_back(drawn_profile(shape, ports));
    auto pictures = default_preset_profiles(ports);
    if (!pictures) return std::unexpected(std::move(pictures.error()));
    std::ranges::move(*pictures, std::back_inserter(profiles));
    return profiles;
}

std::expected<bool, std::string> ensure_default_profiles(StoreData& data, const StorePorts& ports) {
    const auto migrated = migrate_library(data, ports);
    if (!migrated) return migrated;
    // Runs even when the migration changed nothing, since the stored id may name a profile that is
    // gone. Keeping the result in a variable stops the || below from skipping the repair.
    const bool repaired = repair_active_profile(data);
    return *migrated || repaired;
}

}  // namespace pexlor::core
