/*
 * Runs the bind commands by name and checks the answer, the stored list, the asset files, the
 * overlay commands and the page events after each. Tests that involve files use AssetShell, whose
 * assets folder sits two levels below the scratch folder, so a name that climbs out of it would
 * reach a file the test can watch. File dialogs are scripted: a test queues a path, and the next
 * add command receives it as the user's choice. Most tables build a new shell for each row, so
 * rows do not affect one another.
 */
#include "desktop/commands/bind_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/store/record_value.hpp"
#include "core/tests/support/picture_fixtures.hpp"
#include "desktop/commands/picked_file.hpp"
#include "desktop/commands/tests/asset_folder.hpp"
#include "desktop/commands/tests/library_test_support.hpp"

namespace pexlor::desktop {
namespace bind_commands_test {
namespace {

namespace fx = core::fixtures;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::AssetShell;
using testing::invoke;
using testing::text_of;
using testing::write_picked;
using Names = std::vector<std::string>;

// Fills in a stored bind with fixed old times. createdAt 10 and updatedAt 20 are far below any
// real clock value, so a new stamp is easy to tell from an old one.
core::Bind bind_of(std::string id, std::string kind, std::optional<std::string> asset = std::nullopt) {
    core::Bind bind = core::default_bind();
    bind.id = std::move(id);
    bind.name = "Bind " + bind.id;
    bind.kind = std::move(kind);
    bind.asset = std::move(asset);
    bind.createdAt = 10;
    bind.updatedAt = 20;
    return bind;
}

core::StoreData binds_of(std::vector<core::Bind> binds) {
    core::StoreData data;
    data.binds = std::move(binds);
    return data;
}

// Built through the JSON library so that quotes and backslashes in an id are escaped.
std::string id_argument(std::string_view id) { return nlohmann::json{{"id", id}}.dump(); }

Names stored_bind_ids(testing::ShellFixture& f) {
    Names ids;
    // Kept in a local because the loop refers into it. It is const, so the "binds" key must exist;
    // reading a missing key of a const object is not allowed.
    const auto file = f.store_file();
    for (const auto& bind : file["binds"]) ids.push_back(bind["id"].get<std::string>());
    return ids;
}

// A bind that cannot be read stops the command before it runs, with a message naming both the
// argument and the command. The store, the overlay and the page must see nothing of it.
TEST(BindSave, BindsThatDoNotReadAreRejectedAndChangeNothing) {
    // Numbers are strict here too: a width of 10.0 is refused like 10.5. An optional key may be
    // left out but not be null where a plain value is expected, as with favorite. The array form
    // is refused here because it has three entries and lacks the hotkey.
    const char* cases[] = {
        R"({"bind": {"id": "a", "name": "A", "kind": "text", "hotkey": "", "width": -1}})",
        R"({"bind": {"id": "a", "name": "A", "kind": "text", "hotkey": "", "width": 10.5}})",
        R"({"bind": {"id": "a", "name": "A", "kind": "text", "hotkey": "", "width": 10.0}})",
        R"({"bind": {"id": "a", "name": "A", "kind": "text", "hotkey": "", "favorite": null}})",
        R"({"bind": {"id": "a", "name": "A", "kind": "text"}})",
        R"({"bind": ["a", "A", "text"]})",
        R"({"bind": "a"})",
        R"({"bind": null})",
        R"({})",
    };
    for (const char* arguments : cases) {
        testing::ShellFixture f({.data = binds_of({bind_of("a", "text")})});
        const auto outcome = invoke(f, "bind_save", arguments);
        EXPECT_TRUE(outcome.rejected()) << arguments;
        EXPECT_THAT(outcome.answer->value.get<std::string>(), StartsWith("invalid args `bind` for command `bind_save`: "))
            << arguments;
        EXPECT_FALSE(f.store_written()) << arguments;
        EXPECT_TRUE(f.sent().empty()) << arguments;
        EXPECT_TRUE(f.app->emitted.empty()) << arguments;
    }
}

// Blank covers more than ASCII: the id is a space, a tab and U+3000, the ideographic space. The
// call resolves with null instead of being rejected, since the bind itself could be read.
TEST(BindSave, ABlankIdChangesNothing) {
    testing::ShellFixture f({.data = binds_of({bind_of("a", "text")})});
    const auto outcome = invoke(f, "bind_save", R"({"bind": {"id": " \t\u3000", "name": "B", "kind": "text", "hotkey": ""}})");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_TRUE(outcome.answer->value.is_null());
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.sent().empty());
    EXPECT_TRUE(f.app->emitted.empty());
}

// An id already in the list keeps its position; a new one goes to the end. The bind sent replaces
// the stored one as a whole and is not merged into it.
TEST(BindSave, ReplacesInPlaceOrAppendsStampingTheTimes) {
    struct Case {
        std::string label;
        nlohmann::json bind;
        Names ids;
        // Position of the saved bind in the stored list, counted from 0: 1 for the replaced "b", 3
        // for an appended one.
        std::size_t at;
    };
    // The three rows also cover createdAt: 0 or left out is stamped with the time of the save,
    // while 7 is kept. The array form gives id, name, kind and hotkey by position and leaves the
    // other fields at their defaults.
    const std::vector<Case> cases = {
        {"replace", {{"id", "b"}, {"name", "Renamed"}, {"kind", "text"}, {"hotkey", "Ctrl+B"}, {"createdAt", 0}, {"color", nullptr}},
         {"a", "b", "c"}, 1},
        {"append, unknown key", {{"id", "d"}, {"name", "New"}, {"kind", "image"}, {"hotkey", ""}, {"note", "x"}, {"createdAt", 7}},
         {"a", "b", "c", "d"}, 3},
        {"array", nlohmann::json::array({"e", "Echo", "text", "Alt+E"}), {"a", "b", "c", "e"}, 3},
    };
    for (const auto& c : cases) {
        // The stored bind has an asset and a colour that the new one lacks, so anything carried
        // over from it would show in the answer.
        auto stored_b = bind_of("b", "image", "old.png");
        stored_b.color = "#ff0000";
        testing::ShellFixture f({.data = binds_of({bind_of("a", "text"), stored_b, bind_of("c", "text")})});
        const auto outcome = invoke(f, "bind_save", nlohmann::json{{"bind", c.bind}}.dump());
        ASSERT_TRUE(outcome.resolved()) << c.label;
        const auto& answer = outcome.answer->value;
        EXPECT_EQ(stored_bind_ids(f), c.ids) << c.label;
        EXPECT_EQ(f.store_file()["binds"][c.at], answer) << c.label;
        // The stored binds have 20 here, so a larger number can only come from the save.
        EXPECT_GT(answer["updatedAt"].get<std::uint64_t>(), 20u) << c.label;
        // Keys that a bind does not know are dropped, unlike in the audio settings, where they are
        // kept.
        EXPECT_FALSE(answer.contains("note")) << c.label;
        // Field for field: nothing of the replaced bind survives.
        EXPECT_FALSE(answer.contains("color")) << c.label;
        EXPECT_FALSE(answer.contains("asset")) << c.label;
        if (c.label == "append, unknown key") {
            EXPECT_EQ(answer["createdAt"], 7) << c.label;
        } else {
            EXPECT_EQ(answer["createdAt"], answer["updatedAt"]) << c.label;
        }
        if (c.label == "array") {
            EXPECT_EQ(answer["hotkey"], "Alt+E");
            EXPECT_EQ(answer["favorite"], false);
            EXPECT_EQ(answer["textSize"], 0.0);
            EXPECT_EQ(answer["width"], 0);
        }
        // SetStatus is the publication's re-push of the status panel.
        EXPECT_EQ(f.sent(), (Names{"SetBinds", "SetStatus"})) << c.label;
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"}) << c.label;
    }
}

// Saving does not judge the asset name; it is kept as text. The rules for the folder apply where
// the name is used to reach a file, which the delete and preview tests below cover.
TEST(BindSave, AnAssetNameIsStoredAsGivenAndTouchesNoFile) {
    AssetShell s;
    const auto outside = s.f.folder.path() / "outside.png";
    write_picked(s.f, "outside.png", "keep me");
    const auto outcome = invoke(s.f, "bind_save",
                                R"({"bind": {"id": "x", "name": "X", "kind": "image", "hotkey": "", "asset": "..\\..\\outside.png"}})");
    ASSERT_TRUE(outcome.resolved());
    // The JSON text and this literal both escape the backslash, so each stands for two dots and
    // one backslash, twice, before the file name.
    EXPECT_EQ(outcome.answer->value["asset"], "..\\..\\outside.png");
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(s.asset_names().empty());
}

// An asset is removed when the last bind naming it goes. With "a" and "copy" both on a.png,
// deleting "a" leaves the file. With two binds that share the id "a", both go in one call and so
// does the file.
TEST(BindDelete, RemovesEveryBindOfTheIdAndItsAssetOnlyWhenNoOtherBindNamesIt) {
    struct Case {
        std::string label;
        std::vector<core::Bind> binds;
        std::string deleted;
        Names ids_left;
        Names assets_left;
    };
    // In some rows b.wav belongs to no bind and still stays: a delete looks at the assets of the
    // binds it removes and does not tidy up the folder.
    const std::vector<Case> cases = {
        {"own asset", {bind_of("a", "image", "a.png"), bind_of("b", "sound", "b.wav")}, "a", {"b"}, {"b.wav"}},
        {"shared asset", {bind_of("a", "image", "a.png"), bind_of("copy", "image", "a.png")}, "a", {"copy"}, {"a.png", "b.wav"}},
        {"last of a shared asset", {bind_of("a", "image", "a.png"), bind_of("a", "image", "a.png")}, "a", {}, {"b.wav"}},
        {"no asset", {bind_of("a", "text"), bind_of("b", "sound", "b.wav")}, "a", {"b"}, {"a.png", "b.wav"}},
        {"unknown id", {bind_of("a", "image", "a.png")}, "zzz", {"a"}, {"a.png", "b.wav"}},
    };
    for (const auto& c : cases) {
        AssetShell s(binds_of(c.binds));
        s.put_asset("a.png", "A");
        s.put_asset("b.wav", "B");
        const auto outcome = invoke(s.f, "bind_delete", id_argument(c.deleted));
        ASSERT_TRUE(outcome.resolved()) << c.label;
        // An id that is not in the list answers true as well, and the state is still published.
        EXPECT_EQ(outcome.answer->value, true) << c.label;
        EXPECT_EQ(stored_bind_ids(s.f), c.ids_left) << c.label;
        EXPECT_EQ(s.asset_names(), c.assets_left) << c.label;
        EXPECT_EQ(s.f.app->event_names(), Names{"state:changed"}) << c.label;
    }
}

// The bind is deleted in each case, but its asset name is not followed. The names try both kinds
// of slash, the parent folder itself, and a name that Windows keeps for a device whatever its
// extension.
TEST(BindDelete, AnAssetNameThatLeavesTheFolderTouchesNoFile) {
    for (const char* name : {"..\\..\\outside.png", "../../outside.png", "..", "nul.png"}) {
        AssetShell s(binds_of({bind_of("a", "image", name)}));
        // Where the name leads from the assets folder (two levels up is the scratch folder).
        write_picked(s.f, "outside.png", "keep me");
        // A bystander in the folder, which shows that a refused name does not cause some other
        // file to be removed.
        s.put_asset("x.png", "X");
        const auto outcome = invoke(s.f, "bind_delete", id_argument("a"));
        ASSERT_TRUE(outcome.resolved()) << name;
        EXPECT_TRUE(std::filesystem::exists(s.f.folder.path() / "outside.png")) << name;
        EXPECT_EQ(s.asset_names(), Names{"x.png"}) << name;
        EXPECT_TRUE(stored_bind_ids(s.f).empty()) << name;
    }
}

// One file picked in the dialog and the bind it must produce. A row with an error text expects no
// bind at all, and its size fields are then unused.
struct AddCase {
    const char* command;
    std::string file_name;
    std::string bytes;
    // The answer's name and size, or the start of its error.
    std::string name;
    std::string error;
    std::uint32_t width = 0, height = 0;
    bool animated = false;
    std::string extension = "";  // of the asset file: "" for the id alone
};

// Builds the picture files in memory, so their sizes and frame counts are known exactly.
std::vector<AddCase> add_cases() {
    const auto png = text_of(fx::png_file(3, 2, 4, fx::pattern(3, 2, 4)));
    // Larger than a bind may be drawn. The row expects 512 by 256: the longer side goes from 2000
    // to 512 and the shorter one shrinks by the same factor, 1000 * 512 / 2000 = 256.
    const auto wide_png = text_of(fx::png_file(2000, 1000, 4, fx::pattern(2000, 1000, 4)));
    const auto palette = std::vector<fx::Rgb>{{0, 0, 0}, {255, 0, 0}};
    const auto one_frame = text_of(fx::gif_file({.width = 4, .height = 3, .global_palette = palette,
                                                  .frames = {fx::solid_frame(0, 0, 4, 3, 1)}}));
    // The second frame makes the bind animated. One row stores these bytes as anim.png to show
    // that the content decides and not the extension.
    const auto two_frames = text_of(fx::gif_file({.width = 5, .height = 6, .global_palette = palette,
                                                   .frames = {fx::solid_frame(0, 0, 5, 6, 1), fx::solid_frame(1, 1, 2, 2, 0)}}));
    // The asset's extension comes from the file name with its case kept, as in "JPG". It is
    // dropped when it holds a character such as @, and ".wav" counts as a name without an
    // extension. Sounds are not decoded, so any bytes are taken.
    return {
        {"bind_add_image", "cross.png", png, "cross", "", 3, 2, false, "png"},
        {"bind_add_image", "wide.png", wide_png, "wide", "", 512, 256, false, "png"},
        {"bind_add_image", "anim.png", two_frames, "anim", "", 5, 6, true, "png"},  // content decides
        {"bind_add_image", "still.gif", one_frame, "still", "", 4, 3, false, "gif"},
        {"bind_add_image", "a.b.JPG", png, "a.b", "", 3, 2, false, "JPG"},
        {"bind_add_image", "a.png", "just words", "", "Could not read the image: the format is not PNG, JPEG, WebP or BMP."},
        {"bind_add_image", "five.gif", "GIF89", "", "Could not read the image: GIF files are read as animations, not as pictures."},
        {"bind_add_sound", "beep.ogg", "not even audio", "beep", "", 0, 0, false, "ogg"},
        {"bind_add_sound", ".wav", "RIFF", ".wav", "", 0, 0, false, ""},
        {"bind_add_sound", "tone.w@v", "x", "tone", "", 0, 0, false, ""},
    };
}

// Covers both outcomes of an add. On success the bind, its asset file, the store, the overlay and
// the page must agree; on an error none of them may change.
TEST(BindAddFromFile, EachFileAddsABindWithItsBytesAsAssetOrAnswersItsError) {
    for (const auto& c : add_cases()) {
        const std::string label = std::string(c.command) + " " + c.file_name;
        AssetShell s(binds_of({bind_of("a", "text")}));
        s.f.services->dialogs.answers.push_back(write_picked(s.f, c.file_name, c.bytes));
        const auto outcome = invoke(s.f, c.command);
        ASSERT_TRUE(outcome.resolved()) << label;
        const auto& answer = outcome.answer->value;
        if (!c.error.empty()) {
            // The answer holds the error and nothing else, so a page cannot mistake it for a bind.
            ASSERT_EQ(answer.size(), 1u) << label << " " << answer;
            EXPECT_EQ(answer["error"].get<std::string>(), c.error) << label;
            EXPECT_TRUE(s.asset_names().empty()) << label;
            EXPECT_FALSE(s.f.store_written()) << label;
            EXPECT_TRUE(s.f.sent().empty()) << label;
            EXPECT_TRUE(s.f.app->emitted.empty()) << label;
            continue;
        }
        ASSERT_FALSE(answer.contains("error")) << label << " " << answer;
        EXPECT_EQ(answer["name"], c.name) << label;
        EXPECT_EQ(answer["kind"], c.command == std::string("bind_add_image") ? "image" : "sound") << label;
        EXPECT_EQ(answer["hotkey"], "") << label;
        EXPECT_EQ(answer["width"], c.width) << label;
        EXPECT_EQ(answer["height"], c.height) << label;
        EXPECT_EQ(answer["animated"], c.animated) << label;
        EXPECT_EQ(answer["volume"], 0.0) << label;
        EXPECT_EQ(answer["createdAt"], answer["updatedAt"]) << label;
        EXPECT_FALSE(answer.contains("color")) << label;

        const auto asset = answer["asset"].get<std::string>();
        // The assets folder holds exactly the one new file, under the name the bind gives.
        EXPECT_EQ(s.asset_names(), Names{asset}) << label;
        // The asset does not simply reuse the bind's id as its name.
        EXPECT_NE(asset, answer["id"].get<std::string>()) << label;
        const auto dot = asset.rfind('.');
        EXPECT_EQ(dot == std::string::npos ? "" : asset.substr(dot + 1), c.extension) << label;
        // The file is stored byte for byte as picked. For wide.png this means the full 2000 by
        // 1000 picture, although the bind's size says 512 by 256.
        EXPECT_EQ(core::testing::read_text(core::testing::utf8(s.assets() / asset)), c.bytes) << label;

        EXPECT_EQ(stored_bind_ids(s.f), (Names{"a", answer["id"].get<std::string>()})) << label;
        EXPECT_EQ(s.f.app->event_names(), Names{"state:changed"}) << label;
        // Checked with Contains because publishing the state sends the overlay other commands as
        // well.
        EXPECT_THAT(s.f.sent(), ::testing::Contains("SetBinds")) << label;
    }
}

// Cancelling answers null, while a file that cannot be read answers an error text. Neither may
// leave a file, a saved store or an event.
TEST(BindAddFromFile, DialogsCancelledOrFilesUnreadableChangeNothing) {
    for (const char* command : {"bind_add_image", "bind_add_sound"}) {
        AssetShell s;
        // No path has been queued, which the scripted dialog treats as the user cancelling.
        const auto cancelled = invoke(s.f, command);
        ASSERT_TRUE(cancelled.resolved()) << command;
        EXPECT_TRUE(cancelled.answer->value.is_null()) << command;
        // The path is queued but the file is never created, so the failure comes from reading and
        // not from the dialog.
        s.f.services->dialogs.answers.push_back(s.f.folder.path() / "gone.wav");
        const auto unreadable = invoke(s.f, command);
        EXPECT_THAT(unreadable.answer->value["error"].get<std::string>(), StartsWith("Could not read file: ")) << command;
        EXPECT_FALSE(s.f.store_written()) << command;
        EXPECT_TRUE(s.asset_names().empty()) << command;
        EXPECT_TRUE(s.f.app->emitted.empty()) << command;
    }
    // A new shell, so that the list of dialogs shown starts empty. Both calls are cancelled, which
    // is enough to record the titles and filters.
    AssetShell s;
    invoke(s.f, "bind_add_image");
    invoke(s.f, "bind_add_sound");
    const auto& shown = s.f.services->dialogs.shown;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Add a bind image");
    EXPECT_EQ(shown[0].filters, (std::vector<FileFilter>{{"Images", {"png", "jpg", "jpeg", "bmp", "webp", "gif"}}}));
    EXPECT_EQ(shown[1].title, "Add a bind sound");
    EXPECT_EQ(shown[1].filters, (std::vector<FileFilter>{{"Audio", {"wav", "mp3", "ogg"}}}));
}

// The limits are 64 MiB for a picture and 256 MiB for a sound. One byte over the smaller limit is
// refused as a picture and accepted as a sound.
TEST(BindAddFromFile, SoundsMayBeFourTimesLargerThanPictures) {
    struct Case {
        const char* command;
        std::uintmax_t size;
        std::string error;  // none: added
    };
    const Case cases[] = {
        {"bind_add_image", kPickedFileLimit + 1, "Could not read file: the file is larger than 64 MiB"},
        {"bind_add_sound", kPickedFileLimit + 1, ""},
        {"bind_add_sound", kPickedSoundLimit + 1, "Could not read file: the file is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        AssetShell s;
        const auto path = write_picked(s.f, "big.wav", "RIFF");
        // Grows the four bytes to the wanted size on disk, so the test needs no buffer of that
        // size. The picture row then fails on size before anyone notices that the content is not a
        // picture.
        std::filesystem::resize_file(path, c.size);
        s.f.services->dialogs.answers.push_back(path);
        const auto outcome = invoke(s.f, c.command);
        ASSERT_TRUE(outcome.resolved()) << c.command << " " << c.size;
        const auto& answer = outcome.answer->value;
        if (!c.error.empty()) {
            EXPECT_EQ(answer, (nlohmann::json{{"error", c.error}})) << c.command << " " << c.size;
            EXPECT_TRUE(s.asset_names().empty());
            continue;
        }
        ASSERT_TRUE(answer.contains("asset")) << answer;
        // The asset has the full size, so the copy was not cut off at the picture limit.
        EXPECT_EQ(std::filesystem::file_size(s.assets() / answer["asset"].get<std::string>()), c.size);
    }
}

// Sounds are played by the services and skip the overlay. Anything else is passed on by id, even
// an id that no bind has, and the command still answers null.
TEST(BindTrigger, OnlyAnExactSoundBindPlaysEverythingElseGoesToTheOverlay) {
    struct Case {
        std::string id;
        Names sent;
        Names calls;
    };
    // Ids and kinds are compared with their case. "Snd" must find the second bind, whose kind
    // "Sound" is not "sound", and so nothing is played.
    const Case cases[] = {
        {"snd", {}, {"bind_sound(s.wav)"}},
        {"Snd", {"TriggerBind"}, {}},  // kind "Sound"
        {"txt", {"TriggerBind"}, {}},
        {"img", {"TriggerBind"}, {}},
        {"unknown", {"TriggerBind"}, {}},
    };
    for (const auto& c : cases) {
        testing::ShellFixture f({.data = binds_of({bind_of("snd", "sound", "s.wav"), bind_of("Snd", "Sound", "s.wav"),
                                                   bind_of("txt", "text"), bind_of("img", "image", "i.png")})});
        const auto outcome = invoke(f, "bind_trigger", id_argument(c.id));
        ASSERT_TRUE(outcome.resolved()) << c.id;
        EXPECT_TRUE(outcome.answer->value.is_null()) << c.id;
        std::vector<std::string> triggered;
        for (const auto& command : f.journal->take_commands()) {
            if (auto* trigger = std::get_if<overlay::command::TriggerBind>(&command)) triggered.push_back(trigger->id);
        }
        // The overlay is given the id and not the bind, so it must already know the bind from an
        // earlier SetBinds.
        EXPECT_EQ(triggered, c.sent.empty() ? Names{} : Names{c.id}) << c.id;
        EXPECT_EQ(f.services->calls, c.calls) << c.id;
        EXPECT_FALSE(f.store_written()) << c.id;
        EXPECT_TRUE(f.app->emitted.empty()) << c.id;
    }
    testing::ShellFixture f;
    EXPECT_TRUE(invoke(f, "bind_trigger", R"({"id": 5})").rejected());
}

// The answer is null unless the id exists, the kind is exactly "image" and the asset is a readable
// file inside the folder. The type comes from the extension alone: the same bytes are served as
// image/gif for p.gif.
TEST(BindPreview, AnImageBindsFileAsADataUrlTypedByItsLowerCaseExtension) {
    struct Case {
        core::Bind bind;
        std::optional<std::string> mime;  // none: answers null
    };
    // Extensions are matched in lower case, so p.JPG falls back to image/png just like p.tiff and
    // a name with no extension.
    const Case cases[] = {
        {bind_of("x", "image", "p.png"), "image/png"},
        {bind_of("x", "image", "p.gif"), "image/gif"},
        {bind_of("x", "image", "p.jpg"), "image/jpeg"},
        {bind_of("x", "image", "p.jpeg"), "image/jpeg"},
        {bind_of("x", "image", "p.bmp"), "image/bmp"},
        {bind_of("x", "image", "p.webp"), "image/webp"},
        {bind_of("x", "image", "p.JPG"), "image/png"},
        {bind_of("x", "image", "p"), "image/png"},
        {bind_of("x", "image", "p.tiff"), "image/png"},
        {bind_of("x", "image", "missing.png"), std::nullopt},
        {bind_of("x", "image", "..\\..\\outside.png"), std::nullopt},
        {bind_of("x", "image", "../../outside.png"), std::nullopt},
        {bind_of("x", "image"), std::nullopt},
        {bind_of("x", "Image", "p.png"), std::nullopt},
        {bind_of("x", "sound", "p.png"), std::nullopt},
        {bind_of("x", "text", "p.png"), std::nullopt},
        {bind_of("other", "image", "p.png"), std::nullopt},
    };
    // The length is given because the bytes include a zero, where a plain C string would end.
    const std::string bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
    for (const auto& c : cases) {
        const std::string label = c.bind.kind + " " + c.bind.asset.value_or("(none)");
        AssetShell s(binds_of({c.bind}));
        // All the names exist in every row. Where the file system ignores case, p.jpg and p.JPG
        // are one file, which does no harm because the bytes are the same.
        for (const char* name : {"p.png", "p.gif", "p.jpg", "p.jpeg", "p.bmp", "p.webp", "p.JPG", "p", "p.tiff"})
            s.put_asset(name, bytes);
        // Readable bytes at the place the climbing names lead to, so a null answer means the name
        // was refused and not that the file was missing.
        write_picked(s.f, "outside.png", bytes);
        // A file named as the refused name would be, were it taken literally.
        s.put_asset("..\\..\\outside.png", bytes);
        const auto outcome = invoke(s.f, "bind_preview", id_argument("x"));
        ASSERT_TRUE(outcome.resolved()) << label;
        if (!c.mime) {
            EXPECT_TRUE(outcome.answer->value.is_null()) << label << " " << outcome.answer->value;
            continue;
        }
        const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
        EXPECT_EQ(outcome.answer->value,
                  (nlohmann::json{{"dataUrl", "data:" + *c.mime + ";base64," + core::base64_encode(raw)}}))
            << label;
        // A preview only reads, so nothing is saved and the overlay hears nothing.
        EXPECT_FALSE(s.f.store_written()) << label;
        EXPECT_TRUE(s.f.sent().empty()) << label;
    }
}

}  // namespace
}  // namespace bind_commands_test
}  // namespace pexlor::desktop
