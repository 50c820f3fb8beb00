/*
 * Covers the commands that save, delete, activate and import crosshair profiles, and follows each
 * change from the answer to the store file, the state:changed event, the overlay messages and the
 * pointer. Tests start from a store made by three_profiles and send JSON through invoke; imports
 * first queue a file path as the dialog's answer. Saving does not change which profile is active,
 * whereas importing activates the new one. The custom pointer can use a stored profile as its
 * design, so saving or deleting that profile reaches the cursor settings as well.
 */
#include "desktop/commands/library_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/share/crosshair_file.hpp"
#include "core/store/record_value.hpp"
#include "core/tests/support/picture_fixtures.hpp"
#include "desktop/commands/tests/library_test_support.hpp"

namespace pexlor::desktop {
namespace library_commands_test {
namespace {

namespace fx = core::fixtures;
using ::testing::HasSubstr;
using testing::invoke;
using testing::ShellFixture;
using ::testing::StartsWith;
using testing::stored_ids;
using testing::text_of;
using testing::three_profiles;
using testing::write_picked;
using Names = std::vector<std::string>;

// Wraps the profile in the argument object that profile_save reads, using the store's own
// serialization.
std::string profile_argument(const core::Profile& profile) {
    return nlohmann::json{{"profile", core::serialize_profile(profile)}}.dump();
}

TEST(ProfileSave, ABlankIdChangesNothing) {
    ShellFixture f({.data = three_profiles()});
    // The id ends in U+3000, the ideographic space, so blank has to cover Unicode white space and
    // not just ASCII. The answer is null, not a rejection.
    auto profile = testing::small_profile(" \t\u3000", "Blank");
    const auto outcome = invoke(f, "profile_save", profile_argument(profile));
    ASSERT_TRUE(outcome.resolved());
    EXPECT_TRUE(outcome.answer->value.is_null());
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.sent().empty());
    EXPECT_TRUE(f.app->emitted.empty());
}

TEST(ProfileSave, ReplacesInPlaceStampsTimesAndNeverActivates) {
    ShellFixture f({.data = three_profiles("b")});
    auto profile = testing::small_profile("a", "Alpha 2", 99);
    profile.favorite = true;
    // A creation time of 0 counts as unset and receives the same stamp as the update. The
    // updatedAt of 5 sent by the caller is overwritten.
    profile.createdAt = 0;
    profile.updatedAt = 5;
    const auto outcome = invoke(f, "profile_save", profile_argument(profile));
    ASSERT_TRUE(outcome.resolved());
    const auto& answer = outcome.answer->value;
    EXPECT_EQ(answer["name"], "Alpha 2");
    EXPECT_EQ(answer["favorite"], true);
    EXPECT_GT(answer["updatedAt"].get<std::uint64_t>(), 20u);
    EXPECT_EQ(answer["createdAt"], answer["updatedAt"]);

    // The order is unchanged, so the entry was replaced where it stood and not removed and
    // appended.
    EXPECT_EQ(stored_ids(f), (Names{"a", "b", "c"}));
    EXPECT_EQ(f.store_file()["profiles"][0], answer);
    EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], "b");
    EXPECT_EQ(f.app->event_names(), Names{"state:changed"});
    // Frames are sent to the overlay although the saved profile "a" is not the active one.
    EXPECT_THAT(f.sent(), ::testing::Contains("SetFrames"));
    EXPECT_TRUE(f.pointer->applied.empty()) << "the pointer is left alone";
}

TEST(ProfileSave, ANewIdIsAppendedAndUnknownKeysAreDropped) {
    ShellFixture f({.data = three_profiles()});
    auto value = core::serialize_profile(testing::small_profile("d", "Delta"));
    // A key the profile type does not know is dropped on reading, so it shows up neither in the
    // answer nor in the file.
    value["note"] = "kept nowhere";
    const auto outcome = invoke(f, "profile_save", nlohmann::json{{"profile", value}}.dump());
    ASSERT_TRUE(outcome.resolved());
    EXPECT_FALSE(outcome.answer->value.contains("note"));
    EXPECT_EQ(stored_ids(f), (Names{"a", "b", "c", "d"}));
    EXPECT_FALSE(f.store_file()["profiles"][3].contains("note"));
}

TEST(ProfileSave, ProfilesThatDoNotReadAreRejected) {
    // Reading is strict: 64.0 is not accepted as an integer, a null favorite is not the same as an
    // absent one, and pixels must be present in the object form and in the array form alike. These
    // are rejections, and nothing may be stored.
    const char* cases[] = {
        R"({"profile": {"id": "a", "name": "A", "width": 64.0, "height": 2, "pixels": ""}})",
        R"({"profile": {"id": "a", "name": "A", "width": 2, "height": 2, "pixels": "", "favorite": null}})",
        R"({"profile": {"id": "a", "width": 2, "height": 2}})",
        R"({"profile": ["a", "A", 2, 2]})",
        R"({"profile": "a"})",
        R"({})",
    };
    for (const char* arguments : cases) {
        ShellFixture f({.data = three_profiles()});
        const auto outcome = invoke(f, "profile_save", arguments);
        EXPECT_TRUE(outcome.rejected()) << arguments;
        EXPECT_FALSE(f.store_written()) << arguments;
        EXPECT_TRUE(f.app->emitted.empty()) << arguments;
    }
}

TEST(ProfileSave, TheArrayFormReadsByPosition) {
    ShellFixture f({.data = three_profiles()});
    // The positions are id, name, width, height and pixels. Fields after those may be left out and
    // take their defaults, as favorite does here.
    const auto outcome = invoke(f, "profile_save", R"({"profile": ["e", "Echo", 1, 1, "AAAAAA=="]})");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value["name"], "Echo");
    EXPECT_EQ(outcome.answer->value["favorite"], false);
    EXPECT_EQ(stored_ids(f).back(), "e");
}

TEST(ProfileSave, RebuildsThePointerOnlyWhenItsDesignIsSaved) {
    struct Case {
        const char* source;
        const char* profile_id;
        bool rebuilt;
    };
    // The pointer is rebuilt if the cursor source is "profile" and its id is the saved one. The
    // last row has the matching id but uses a preset, so the leftover id must not count.
    const Case cases[] = {{"profile", "a", true}, {"profile", "b", false}, {"preset", "a", false}};
    for (const auto& c : cases) {
        auto data = three_profiles();
        data.settings.cursor.enabled = true;
        data.settings.cursor.source = c.source;
        data.settings.cursor.profileId = c.profile_id;
        ShellFixture f({.data = std::move(data)});
        // Saves "a" in each row; what differs is the cursor settings prepared above.
        ASSERT_TRUE(invoke(f, "profile_save", profile_argument(testing::small_profile("a", "Alpha", 77))).resolved());
        EXPECT_EQ(f.pointer->applied.size(), c.rebuilt ? 1u : 0u) << c.source << " " << c.profile_id;
    }
}

TEST(ProfileDelete, TheActiveProfileMovesToTheFirstLeftOrToNone) {
    struct Case {
        std::vector<std::string> deleted;
        nlohmann::json active;
    };
    // Starts with a, b, c and b active. In the third row deleting a leaves b active, deleting b
    // moves to c as the first one left, and deleting c leaves none.
    const Case cases[] = {
        {{"b"}, "a"},
        {{"a"}, "b"},
        {{"a", "b", "c"}, nullptr},
        {{"zzz"}, "b"},  // unknown ids answer true and still write and publish
    };
    for (const auto& c : cases) {
        ShellFixture f({.data = three_profiles("b")});
        for (const auto& id : c.deleted) {
            const auto outcome = invoke(f, "profile_delete", nlohmann::json{{"id", id}}.dump());
            ASSERT_TRUE(outcome.resolved()) << id;
            EXPECT_EQ(outcome.answer->value, true) << id;
        }
        ASSERT_TRUE(f.store_written());
        // The default covers a store file that has no such key when no profile is active.
        const auto active = f.store_file()["settings"].value("activeProfileId", nlohmann::json());
        EXPECT_EQ(active, c.active) << c.deleted.front();
        // One event per call, including the call for an unknown id.
        EXPECT_EQ(f.app->count("state:changed"), c.deleted.size());
        EXPECT_TRUE(f.pointer->applied.empty()) << "the pointer is left alone";
    }
}

// The cursor settings name the deleted design, so they are reset whether or not the pointer was
// switched on, and whether or not restoring the system pointer works.
TEST(ProfileDelete, DeletingThePointersDesignTurnsItOffRestoresAndTells) {
    for (const bool enabled : {true, false}) {
        for (const std::optional<std::string>& restore_error : {std::optional<std::string>(), std::optional<std::string>("denied")}) {
            auto data = three_profiles();
            data.settings.cursor.enabled = enabled;
            data.settings.cursor.source = "profile";
            data.settings.cursor.profileId = "c";
            data.settings.cursor.preset = "ring";
            ShellFixture f({.data = std::move(data)});
            *f.shell->cursor_signature.lock() = 42;
            // A failed restore does not undo the deletion or the reset. Its text is kept in
            // cursor_error and sent with the state event, so the window can show it.
            f.pointer->restore_error = restore_error;

            ASSERT_TRUE(invoke(f, "profile_delete", R"({"id": "c"})").resolved());
            const auto cursor = f.settings().cursor;
            EXPECT_FALSE(cursor.enabled);
            EXPECT_EQ(cursor.source, "preset");
            EXPECT_EQ(cursor.profileId, "");
            // The preset chosen earlier survives, so switching the source back to "preset" has
            // something valid to refer to.
            EXPECT_EQ(cursor.preset, "ring");
            EXPECT_EQ(f.store_file()["settings"]["cursor"]["source"], "preset");
            // It held 42 before the call, so an empty value shows that the deletion cleared it.
            EXPECT_FALSE(f.shell->cursor_signature.lock()->has_value());
            EXPECT_EQ(f.pointer->restores, 1);
            EXPECT_EQ(*f.shell->cursor_error.lock(), restore_error);
            EXPECT_EQ(f.app->last("notice").payload["message"], "The custom cursor was turned off because its design was deleted.");
            EXPECT_EQ(f.app->last("state:changed").payload["cursorError"],
                      restore_error ? nlohmann::json(*restore_error) : nlohmann::json(nullptr));
        }
    }
}

TEST(ProfileSetActive, OnlyAStoredIdBecomesActiveButEveryCallWritesAndPublishes) {
    // An unknown id is answered with true as well, but the active profile stays "b".
    for (const auto& [id, active] : {std::pair{"c", "c"}, std::pair{"nope", "b"}}) {
        ShellFixture f({.data = three_profiles("b")});
        const auto outcome = invoke(f, "profile_set_active", nlohmann::json{{"id", id}}.dump());
        ASSERT_TRUE(outcome.resolved());
        EXPECT_EQ(outcome.answer->value, true);
        EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], active);
        EXPECT_EQ(f.app->count("state:changed"), 1u);
    }
}

// A profile whose size does not fit its pixels is stored unchanged, so each later use has to check
// the size before it decodes.
TEST(LyingProfile, IsStoredAsReadAndNeverDecodedIntoAHugePicture) {
    ShellFixture f({.data = three_profiles("b")});
    auto liar = testing::small_profile("liar", "Liar");
    // The largest std::uint32_t for both sides. At four bytes a pixel that is close to 2^66 bytes,
    // more than a 64-bit size can hold, so a plain multiplication would wrap around.
    liar.width = liar.height = 4294967295u;
    liar.pixels = "AAAA";
    const auto saved = invoke(f, "profile_save", profile_argument(liar));
    ASSERT_TRUE(saved.resolved());
    EXPECT_EQ(saved.answer->value["width"], 4294967295u);
    EXPECT_EQ(saved.answer->value["pixels"], "AAAA");
    // Takes out the messages of the save, so the next check sees just what activating the profile
    // sends.
    f.sent();

    ASSERT_TRUE(invoke(f, "profile_set_active", R"({"id": "liar"})").resolved());
    // The overlay keeps the frames it has: no SetFrames for a picture that cannot be shown.
    EXPECT_THAT(f.sent(), ::testing::Not(::testing::Contains("SetFrames")));
    EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], "liar");

    const auto code = invoke(f, "profile_export_code", R"({"id": "liar"})");
    ASSERT_TRUE(code.resolved());
    // The export resolves with an error text and no code; it is not a rejection.
    EXPECT_TRUE(code.answer->value.contains("error"));
    EXPECT_FALSE(code.answer->value.contains("code"));
}

TEST(AddImage, CancellingAnswersNullAndChangesNothing) {
    for (const char* command : {"profile_add_image", "profile_add_file"}) {
        ShellFixture f({.data = three_profiles()});
        // An empty optional stands for a dialog the user closed without choosing a file.
        f.services->dialogs.answers.push_back(std::nullopt);
        const auto outcome = invoke(f, command);
        ASSERT_TRUE(outcome.resolved()) << command;
        EXPECT_TRUE(outcome.answer->value.is_null()) << command;
        EXPECT_FALSE(f.store_written()) << command;
        EXPECT_TRUE(f.app->emitted.empty()) << command;
        ASSERT_EQ(f.services->dialogs.shown.size(), 1u) << command;
        EXPECT_EQ(f.services->dialogs.shown[0].kind, "open") << command;
    }
}

TEST(AddImage, TheDialogsHaveTheirTitlesAndFilters) {
    ShellFixture f;
    // The outcomes are dropped because just the recorded dialogs matter in this test.
    invoke(f, "profile_add_image");
    invoke(f, "profile_add_file");
    const auto& shown = f.services->dialogs.shown;
    ASSERT_EQ(shown.size(), 2u);
    const std::vector<std::string> images = {"png", "jpg", "jpeg", "bmp", "webp", "gif"};
    EXPECT_EQ(shown[0].title, "Add a crosshair image");
    EXPECT_EQ(shown[0].filters, (std::vector<FileFilter>{{"Images", images}}));
    EXPECT_EQ(shown[1].title, "Add or import a crosshair");
    EXPECT_EQ(shown[1].filters,
              (std::vector<FileFilter>{{"Crosshairs & images", {"pexlor", "json", "png", "jpg", "jpeg", "bmp", "webp", "gif"}},
                                       {"Pexlor crosshair", {"pexlor", "json"}},
                                       {"Images", images}}));
}

// One import: the command, the file the dialog returns, and what must come of it. An empty error
// means that the import succeeds and the remaining fields are compared.
struct RouteCase {
    const char* command;
    const char* file_name;
    std::string bytes;
    // The answer's name, or the start of its error.
    std::string name;
    std::string error;
    std::uint32_t width = 0, height = 0;
    bool animated = false;
};

std::vector<RouteCase> route_cases() {
    const auto png = text_of(fx::png_file(3, 2, 4, fx::pattern(3, 2, 4)));
    // Larger than an import keeps: the longer side is brought down to 512, and 2000 by 1000
    // becomes 512 by 256 with its proportions intact.
    const auto wide_png = text_of(fx::png_file(2000, 1000, 4, fx::pattern(2000, 1000, 4)));
    // A single frame is enough: the row that uses it still expects an animation.
    fx::GifRecipe one_frame{.width = 4, .height = 3, .global_palette = std::vector<fx::Rgb>{{0, 0, 0}, {255, 0, 0}},
                            .frames = {fx::solid_frame(0, 0, 4, 3, 1)}};
    const auto gif = text_of(fx::gif_file(one_frame));
    const std::string crosshair_file = core::export_crosshair_file(testing::small_profile("x", "Shared"));
    // The bytes choose the route for pictures: a GIF named cross.png becomes an animation, and a
    // crosshair file named .png is still imported as a crosshair by profile_add_file. That command
    // also skips a byte order mark and leading white space before it looks for JSON. Five bytes of
    // a GIF header are too few for the six-byte signature, so that file goes to the picture
    // reader. In the last row the missing field is reported at column 12, the closing brace of the
    // 12-character text.
    return {
        {"profile_add_image", "cross.png", png, "cross", "", 3, 2},
        {"profile_add_image", "wide.png", wide_png, "wide", "", 512, 256},
        {"profile_add_image", "cross.png", gif, "cross", "", 4, 3, true},  // content decides, not the name
        {"profile_add_image", ".png", png, ".png", "", 3, 2},
        {"profile_add_image", "five.gif", "GIF89", "", "Could not read the image: GIF files are read as animations, not as pictures."},
        {"profile_add_file", "CROSS.JSON", crosshair_file, "Shared", "", 2, 2},
        {"profile_add_file", "cross.pexlor", "\xEF\xBB\xBF" + crosshair_file, "Shared", "", 2, 2},
        {"profile_add_file", "cross.txt", " \t\r\n" + crosshair_file, "Shared", "", 2, 2},
        {"profile_add_file", "cross.txt", "\xEF\xBB\xBF\n" + crosshair_file, "Shared", "", 2, 2},
        {"profile_add_file", "cross.txt", png, "cross", "", 3, 2},
        {"profile_add_file", ".png", crosshair_file, "Shared", "", 2, 2},
        {"profile_add_file", "anim.bin", gif, "anim", "", 4, 3, true},
        {"profile_add_file", "notes.txt", "just words", "", "Could not read the image: the format is not PNG, JPEG, WebP or BMP."},
        {"profile_add_file", "empty.txt", "", "", "Could not read the image: the format is not PNG, JPEG, WebP or BMP."},
        {"profile_add_file", "bad.json", "{\"a\": \"\xFF\"}", "", "Could not read file: it is not a text file."},
        {"profile_add_file", "other.json", "{\"hello\": 1}", "", "Could not read file: missing field `pexlor` at line 1 column 12"},
    };
}

TEST(AddFromFile, EachRouteAddsAndActivatesOrAnswersItsError) {
    for (const auto& c : route_cases()) {
        const std::string label = std::string(c.command) + " " + c.file_name;
        ShellFixture f({.data = three_profiles()});
        // Writes the row's bytes to a file in the fixture and queues its path, so the command
        // reads a real file.
        f.services->dialogs.answers.push_back(write_picked(f, c.file_name, c.bytes));
        const auto outcome = invoke(f, c.command);
        ASSERT_TRUE(outcome.resolved()) << label;
        const auto& answer = outcome.answer->value;
        if (!c.error.empty()) {
            ASSERT_TRUE(answer.contains("error")) << label << " " << answer;
            // The error is the only key, so a caller can tell a failure from a profile by looking
            // for it.
            EXPECT_EQ(answer.size(), 1u) << label;
            EXPECT_EQ(answer["error"].get<std::string>(), c.error) << label;
            EXPECT_FALSE(f.store_written()) << label;
            EXPECT_TRUE(f.app->emitted.empty()) << label;
            continue;
        }
        ASSERT_FALSE(answer.contains("error")) << label << " " << answer;
        // Pictures are named after the file without its extension, and ".png" keeps its whole name
        // because it has no stem before the dot. Crosshair files bring their own name.
        EXPECT_EQ(answer["name"], c.name) << label;
        EXPECT_EQ(answer["width"], c.width) << label;
        EXPECT_EQ(answer["height"], c.height) << label;
        // Tests for an object as well as for the key, so a null animation counts as a still
        // picture.
        EXPECT_EQ(answer.contains("animation") && answer["animation"].is_object(), c.animated) << label;
        EXPECT_EQ(answer["favorite"], false) << label;
        EXPECT_EQ(answer["createdAt"], answer["updatedAt"]) << label;
        const auto ids = stored_ids(f);
        ASSERT_EQ(ids.size(), 4u) << label;
        // The new profile goes to the end of the list and becomes active in the same call, with a
        // single state event for both changes.
        EXPECT_EQ(ids.back(), answer["id"]) << label;
        EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], answer["id"]) << label;
        // The answer is the profile as built; the store stamped its own updatedAt.
        auto stored = f.store_file()["profiles"][3];
        stored.erase("updatedAt");
        auto built = answer;
        built.erase("updatedAt");
        EXPECT_TRUE(stored == built) << label;
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"}) << label;
        EXPECT_THAT(f.sent(), ::testing::Contains("SetFrames")) << label;
    }
}

TEST(AddFromFile, AFileThatCannotBeReadIsAnswered) {
    for (const char* command : {"profile_add_image", "profile_add_file"}) {
        ShellFixture f({.data = three_profiles()});
        // This path is never created, so reading fails after the dialog has succeeded. The prefix
        // alone is compared, since the rest describes the cause.
        f.services->dialogs.answers.push_back(f.folder.path() / "gone.png");
        const auto outcome = invoke(f, command);
        ASSERT_TRUE(outcome.resolved()) << command;
        EXPECT_THAT(outcome.answer->value["error"].get<std::string>(), StartsWith("Could not read file: ")) << command;
        EXPECT_FALSE(f.store_written()) << command;
    }
}

// Calls the decoder directly, without a command or a store. A GIF keeps its animation even with
// one frame, and the profile's still picture is that first frame, so code that ignores animations
// still has something to show.
TEST(DecodeImageFile, AGifOfOneFrameStillHasAnAnimation) {
    fx::GifRecipe recipe{.width = 2, .height = 2, .global_palette = std::vector<fx::Rgb>{{0, 0, 0}, {9, 9, 9}},
                         .frames = {fx::solid_frame(0, 0, 2, 2, 1)}};
    const auto profile = decode_image_file(fx::gif_file(recipe), "g");
    ASSERT_TRUE(profile) << profile.error();
    ASSERT_TRUE(profile->animation);
    ASSERT_EQ(profile->animation->frames.size(), 1u);
    EXPECT_EQ(profile->pixels, profile->animation->frames[0].pixels);
}

}  // namespace
}  // namespace library_commands_test
}  // namespace pexlor::desktop
