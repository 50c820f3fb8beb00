/*
 * Checks how the built-in profiles are made and how ensure_default_profiles brings an existing
 * store up to library version 2. The cases set up a StoreData with a version, profile names and an
 * active id, run it through the fixture's migrated(), and compare names, ids, times and pixels
 * with the result. Times come from the fixture's fixed clock, which some cases move forward to
 * tell refreshed profiles from untouched ones.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/picture/image_decode.hpp"
#include "core/raster/raster.hpp"
#include "core/builtin/builtin_library.hpp"
#include "core/builtin/builtin_pictures.hpp"
#include "store_test_support.hpp"

namespace pexlor::core {
namespace builtin_library_test {
namespace {

// Drawn shapes first, then pictures: ten and fourteen, 24 in all. The index arithmetic in the
// cases below relies on this order.
std::vector<std::string> builtin_names() {
    std::vector<std::string> names;
    for (const BuiltinShape& shape : builtin_shapes) names.emplace_back(shape.name);
    for (const BuiltinPicture& picture : builtin_pictures) names.emplace_back(picture.name);
    return names;
}

std::vector<std::string> names_of(const std::vector<Profile>& profiles) {
    std::vector<std::string> names;
    for (const Profile& profile : profiles) names.push_back(profile.name);
    return names;
}

// A minimal profile of one pixel; its text decodes to four zero bytes. Nothing about it matches a
// built-in unless the given name does.
Profile user_profile(std::string id, std::string name) {
    Profile profile;
    profile.id = std::move(id);
    profile.name = std::move(name);
    profile.width = 1;
    profile.height = 1;
    profile.pixels = "AAAAAA==";
    profile.createdAt = 5;
    profile.updatedAt = 5;
    return profile;
}

// Ids follow the place in the list, "user-0" onwards, so a case can name the active profile in
// advance and tell kept profiles from newly made ones by the prefix.
std::vector<Profile> named(const std::vector<std::string>& names) {
    std::vector<Profile> profiles;
    for (std::size_t i = 0; i < names.size(); ++i)
        profiles.push_back(user_profile("user-" + std::to_string(i), names[i]));
    return profiles;
}

class BuiltinLibrary : public ::testing::Test {
protected:
    // Has to be declared before `ports`, which is initialised from it. Cases change fixed.clock
    // later and expect the ports to show the new time.
    testing::FixedPorts fixed;
    StorePorts ports = fixed.ports();

    // Also holds the migration to its word on whether it changed anything:
    // start-up writes the store only when it did.
    StoreData migrated(StoreData data) {
        // The migration edits `data` in place, so the comparison needs a copy from before.
        const StoreData before = data;
        auto changed = ensure_default_profiles(data, ports);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns StoreData. The `if` below therefore guards the use of the result.
        EXPECT_TRUE(changed) << changed.error();
        if (changed) {
            EXPECT_EQ(*changed, data != before);
        }
        return data;
    }
};

// Builds the expected pixels a second time from the same tables, so the check is that each entry
// has its own picture in the right place, not what the picture looks like.
TEST_F(BuiltinLibrary, BuildsTheWholeLibraryFresh) {
    auto library = default_shape_profiles(ports);
    ASSERT_TRUE(library) << library.error();
    EXPECT_EQ(names_of(*library), builtin_names());
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < library->size(); ++i) {
        const Profile& profile = (*library)[i];
        SCOPED_TRACE(profile.name);
        EXPECT_EQ(profile.width, 64u);
        EXPECT_EQ(profile.height, 64u);
        EXPECT_FALSE(profile.animation);
        EXPECT_FALSE(profile.favorite);
        EXPECT_EQ(profile.createdAt, fixed.clock);
        EXPECT_EQ(profile.updatedAt, fixed.clock);
        ids.push_back(profile.id);
        Raster expected;
        if (i < builtin_shapes.size()) {
            expected = *create_raster(64, 64);
            draw_shape(expected, builtin_shapes[i].key, 0xFFFFFFFFu, builtin_shapes[i].params);
        } else {
            // Pictures start after the shapes, so library entry 10 belongs to picture 0.
            expected = *decode_image_512(builtin_picture_png(builtin_pictures[i - builtin_shapes.size()].file));
        }
        EXPECT_EQ(profile.pixels, raster_to_base64(expected));
    }
    // Once sorted, equal ids would be neighbours, so finding no equal pair proves them unique.
    std::ranges::sort(ids);
    EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());

    // Every call makes new ids.
    auto again = default_preset_profiles(ports);
    ASSERT_TRUE(again) << again.error();
    ASSERT_EQ(again->size(), 14u);
    // The presets are the picture part of the library, so their entry 0 matches library entry 10:
    // same pixels, different id.
    EXPECT_NE((*again)[0].id, (*library)[10].id);
    EXPECT_EQ((*again)[0].pixels, (*library)[10].pixels);
}

TEST_F(BuiltinLibrary, ProfileFromRaster) {
    Raster raster = *create_raster(2, 1);
    // Sets the first of two pixels and leaves the second at zero. At four bytes a pixel the text
    // encodes four 0xFF bytes followed by four zeros.
    set_pixel(raster, 0, 0, 0xFFFFFFFFu);
    const Profile profile = profile_from_raster("Mine", raster, ports);
    EXPECT_EQ(profile.name, "Mine");
    EXPECT_EQ(profile.width, 2u);
    EXPECT_EQ(profile.height, 1u);
    EXPECT_EQ(profile.pixels, "/////wAAAAA=");
    EXPECT_FALSE(profile.id.empty());
    EXPECT_EQ(profile.createdAt, fixed.clock);
    EXPECT_EQ(profile.updatedAt, fixed.clock);
}

TEST_F(BuiltinLibrary, AnUndecodablePictureIsAnErrorNamingIt) {
    // Starts like a PNG signature but breaks off, so the decoder has to refuse it.
    const std::uint8_t damaged[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    auto profile = builtin_picture_profile("Arrows", damaged, ports);
    ASSERT_FALSE(profile);
    // rfind with position 0 tests just the start of the string. The size check after it makes sure
    // that the decoder's own reason follows the colon.
    EXPECT_EQ(profile.error().rfind("built-in crosshair \"Arrows\" does not decode: ", 0), 0u) << profile.error();
    EXPECT_GT(profile.error().size(), std::string("built-in crosshair \"Arrows\" does not decode: ").size());
}

TEST_F(BuiltinLibrary, EmptyLibraryBecomesTheBuiltinsAtAnyVersion) {
    for (std::uint32_t version : {0u, 2u, 7u}) {
        SCOPED_TRACE(version);
        StoreData data;
        data.defaultsVersion = version;
        // No profile has this id, so the migration must move the active id to the first profile it
        // adds.
        data.settings.activeProfileId = "gone";
        data = migrated(std::move(data));
        EXPECT_EQ(names_of(data.profiles), builtin_names());
        // Version 7 goes down to 2 here because the library was filled anew. With profiles
        // present, a higher version is left as it is; see Version2LeavesTheLibraryAlone.
        EXPECT_EQ(data.defaultsVersion, 2u);
        EXPECT_EQ(data.settings.activeProfileId, data.profiles.front().id);
        EXPECT_EQ(data.profiles.front().name, "Cross");
    }
}

TEST_F(BuiltinLibrary, OldSixProfileLibraryIsReplacedBelowVersion2) {
    for (std::uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        StoreData data;
        data.defaultsVersion = version;
        // The six old names in shuffled order: the old library is recognised by its names,
        // wherever they stand.
        data.profiles = named({"Square", "T-Shape", "Cross + Dot", "Circle", "Cross", "Dot"});
        data.settings.activeProfileId = "user-4";
        data = migrated(std::move(data));
        EXPECT_EQ(names_of(data.profiles), builtin_names());
        EXPECT_EQ(data.defaultsVersion, 2u);
        // The old profiles must be gone, not kept beside the new ones. The active "user-4" goes
        // with them, so the first new profile takes over.
        EXPECT_TRUE(std::ranges::none_of(data.profiles, [](const Profile& p) { return p.id.starts_with("user-"); }));
        EXPECT_EQ(data.settings.activeProfileId, data.profiles.front().id);
    }
}

// Six profiles of a user's own named like the old library are kept once the
// store holds the current library version.
TEST_F(BuiltinLibrary, SixOldNamesAtVersion2AreTheUsersOwn) {
    StoreData data;
    data.defaultsVersion = 2;
    data.profiles = named({"Dot", "Cross", "Circle", "Cross + Dot", "T-Shape", "Square"});
    data.settings.activeProfileId = "user-3";
    const StoreData before = data;
    // The comparison covers the whole store, so the active id "user-3" must survive too.
    EXPECT_EQ(migrated(data), before);
}

TEST_F(BuiltinLibrary, NotTheOldLibraryGetsTheMissingPicturesOnly) {
    const std::vector<std::string> old = {"Dot", "Cross", "Circle", "Cross + Dot", "T-Shape", "Square"};
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::size_t after;
    };
    std::vector<std::string> renamed = old;
    renamed[3] = "Mine";
    std::vector<std::string> doubled = old;
    doubled[5] = "Dot";
    std::vector<std::string> seven = old;
    seven.push_back("Extra");
    // Three near misses of the old library. "one twice" still has six entries, so counting them is
    // not enough to recognise it. The fourteen pictures are added to what is there: 6 + 14 = 20
    // and 7 + 14 = 21.
    const Case cases[] = {{"one renamed", renamed, 20}, {"one twice", doubled, 20}, {"seven", seven, 21}};
    for (std::uint32_t version : {0u, 1u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(version));
            StoreData data;
            data.defaultsVersion = version;
            data.profiles = named(c.names);
            data = migrated(std::move(data));
            ASSERT_EQ(data.profiles.size(), c.after);
            // The user's names come first in their own order, the pictures after them. Drawn
            // shapes that are missing, such as the renamed "Cross + Dot", are not added.
            EXPECT_EQ(names_of(data.profiles),
                      [&] {
                          std::vector<std::string> expected = c.names;
                          for (const BuiltinPicture& picture : builtin_pictures) expected.emplace_back(picture.name);
                          return expected;
                      }());
            EXPECT_EQ(data.profiles.front(), named(c.names).front());  // untouched, not refreshed
            EXPECT_EQ(data.defaultsVersion, 2u);
            // The case sets no active id, so the first profile is chosen.
            EXPECT_EQ(data.settings.activeProfileId, "user-0");
        }
}

TEST_F(BuiltinLibrary, Version2LeavesTheLibraryAlone) {
    StoreData data;
    data.defaultsVersion = 2;
    // None of these is a built-in name, yet nothing may be added: at version 2 a missing built-in
    // counts as the user's choice.
    data.profiles = named({"a", "b", "c", "d", "e"});
    data.settings.activeProfileId = "user-2";
    StoreData before = data;
    EXPECT_EQ(migrated(data), before);

    // An id that matches no profile and no id at all both end at the first profile, even when the
    // library itself is left alone.
    for (std::optional<std::string> active : {std::optional<std::string>("nobody"), std::optional<std::string>()}) {
        data.settings.activeProfileId = active;
        data.defaultsVersion = 9;
        const StoreData after = migrated(data);
        EXPECT_EQ(after.profiles, before.profiles);
        EXPECT_EQ(after.defaultsVersion, 9u);  // above 2 counts as 2 and is left as it is
        EXPECT_EQ(after.settings.activeProfileId, "user-0");
    }
}

TEST_F(BuiltinLibrary, TheTenDrawnNamesAtVersion1AreCompletedAndRefreshed) {
    auto library = default_shape_profiles(ports);
    ASSERT_TRUE(library);
    StoreData data;
    data.defaultsVersion = 1;
    // Takes just the drawn part of the library, so the pictures are what the migration has to add.
    for (std::size_t i = 0; i < builtin_shapes.size(); ++i) data.profiles.push_back((*library)[i]);
    // "Cross" drawn by an older renderer; the others are current.
    data.profiles.edit()[0].pixels = "AAAA";
    data.profiles.edit()[0].favorite = true;
    // An early time in both fields shows afterwards that a refresh moves updatedAt and keeps
    // createdAt.
    data.profiles.edit()[0].createdAt = data.profiles.edit()[0].updatedAt = 5;
    const std::vector<Profile> drawn = data.profiles;
    // Moved on after the library was made, so whatever the migration writes carries a later time
    // than the profiles it leaves alone.
    fixed.clock += 1000;

    data = migrated(std::move(data));
    EXPECT_EQ(names_of(data.profiles), builtin_names());
    EXPECT_EQ(data.defaultsVersion, 2u);
    const Profile& cross = data.profiles[0];
    EXPECT_EQ(cross.id, drawn[0].id);
    EXPECT_TRUE(cross.favorite);
    EXPECT_EQ(cross.createdAt, 5u);
    EXPECT_EQ(cross.updatedAt, fixed.clock);
    EXPECT_EQ(cross.pixels, (*library)[0].pixels);
    // Whole records are compared, updatedAt included, so profiles whose pixels are already current
    // must not be written again.
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_EQ(data.profiles[i], drawn[i]) << drawn[i].name;
    for (std::size_t i = drawn.size(); i < data.profiles.size(); ++i) {
        // The added pictures get new ids, so just their pixels and times can be compared with the
        // library built earlier.
        EXPECT_EQ(data.profiles[i].pixels, (*library)[i].pixels);
        EXPECT_EQ(data.profiles[i].updatedAt, fixed.clock);  // made now, not refreshed later
    }
    EXPECT_EQ(data.settings.activeProfileId, cross.id);
}

TEST_F(BuiltinLibrary, AnAnimatedBuiltinIsRefreshedKeepingItsIdentity) {
    auto library = default_shape_profiles(ports);
    ASSERT_TRUE(library);
    StoreData data;
    data.profiles = *library;
    std::ranges::reverse(data.profiles.edit());  // places are kept, whatever they are
    auto cross = std::ranges::find(data.profiles.edit(), std::string("Cross"), &Profile::name);
    // The single frame repeats the profile's own pixels, which are current. The animation is
    // therefore the sole reason for a refresh.
    cross->animation = Animation{{{cross->pixels, 50}}};
    cross->favorite = true;
    cross->createdAt = 7;
    // Copied now because `cross` points into the list, which is about to be moved away.
    const Profile before = *cross;
    const std::vector<Profile> others = data.profiles;
    fixed.clock += 1000;

    data = migrated(std::move(data));
    ASSERT_EQ(data.profiles.size(), 24u);
    // Reversing took "Cross" from the first place to the last of 24. It must be refreshed there
    // and not moved back.
    const Profile& after = data.profiles[23];
    EXPECT_EQ(after.name, "Cross");
    EXPECT_FALSE(after.animation);
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(after.id, before.id);
    EXPECT_TRUE(after.favorite);
    EXPECT_EQ(after.createdAt, 7u);
    EXPECT_EQ(after.updatedAt, fixed.clock);
    for (std::size_t i = 0; i < 23; ++i) EXPECT_EQ(data.profiles[i], others[i]);
}

TEST_F(BuiltinLibrary, TwentyFourWithOneNameMissingIsNotRefreshed) {
    auto library = default_shape_profiles(ports);
    ASSERT_TRUE(library);
    StoreData data;
    data.defaultsVersion = 1;
    data.profiles = *library;
    // The count is still 24, but the names are no longer the full built-in set.
    data.profiles.edit()[4].name = "My rays";  // in place of "3-ray"
    // Stale pixels that a refresh would replace. They must stay, since one missing name rules out
    // refreshing the whole library.
    data.profiles.edit()[0].pixels = "AAAA";
    const std::vector<Profile> before = data.profiles;
    data = migrated(std::move(data));
    // No picture is missing and nothing is refreshed, so the profiles stay as they were and the
    // version still rises to 2.
    EXPECT_EQ(data.profiles, before);
    EXPECT_EQ(data.defaultsVersion, 2u);
}

}  // namespace
}  // namespace builtin_library_test
}  // namespace pexlor::core
