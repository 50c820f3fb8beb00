/*
 * Drives the export and import commands through a fixture, from the JSON request to the answer,
 * the files and the events. Dialog answers are queued before a command runs, and the dialogs it
 * showed can be inspected afterwards. Exports must leave the store alone, while a successful
 * import adds a crosshair at the end of the library and makes it active. Expected files are built
 * with the same core export functions, so these tests check the commands around the format and not
 * the format itself.
 */
#include "desktop/commands/share_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/share/crosshair_file.hpp"
#include "core/share/share_code.hpp"
#include "desktop/commands/tests/library_test_support.hpp"

namespace pexlor::desktop {
namespace share_commands_test {
namespace {

using ::testing::StartsWith;
using testing::invoke;
using testing::ShellFixture;
using testing::stored_ids;
using testing::three_profiles;
using testing::write_picked;
using Names = std::vector<std::string>;

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the raw bytes up to the end; a file that cannot be opened gives an empty string, which
    // then fails the comparison.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ProfileExport, WritesTheCrosshairFileWhereTheDialogSays) {
    auto data = three_profiles();
    // A name full of reserved characters makes the suggested file name differ from the crosshair's
    // own name.
    data.profiles.edit()[0].name = "a/b:c*?";
    ShellFixture f({.data = std::move(data)});
    const auto target = f.folder.path() / "shared.pexlor";
    f.services->dialogs.answers.push_back(target);

    const auto outcome = invoke(f, "profile_export", R"({"id": "a"})");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value, (nlohmann::json{{"success", true}, {"path", target.string()}}));
    ASSERT_EQ(f.services->dialogs.shown.size(), 1u);
    const auto& dialog = f.services->dialogs.shown[0];
    EXPECT_EQ(dialog.kind, "save");
    EXPECT_EQ(dialog.title, "Share crosshair");
    EXPECT_EQ(dialog.file_name, "a_b_c__.pexlor");
    EXPECT_EQ(dialog.filters, (std::vector<FileFilter>{{"Pexlor Crosshair", {"pexlor"}}}));

    // Built afresh because the first library was moved into the fixture. The name keeps its
    // reserved characters: they are replaced in the suggested file name, not in the file's
    // contents.
    auto exported = three_profiles().profiles[0];
    exported.name = "a/b:c*?";
    EXPECT_EQ(read_all(target), core::export_crosshair_file(exported));
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.app->emitted.empty());
}

// Exports twice from one fixture, first over a file that may be replaced, then to a path where the
// write must fail. The failure is still a resolved answer, holding an error and nothing else.
TEST(ProfileExport, ReplacesAnExistingFileAndLeavesItWholeWhenTheWriteFails) {
    ShellFixture f({.data = three_profiles()});
    const auto existing = write_picked(f, "old.pexlor", "old contents");
    f.services->dialogs.answers.push_back(existing);
    ASSERT_TRUE(invoke(f, "profile_export", R"({"id": "b"})").resolved());
    EXPECT_EQ(read_all(existing), core::export_crosshair_file(three_profiles().profiles[1]));

    // A folder where the file should go: nothing is written, and no temporary stays behind.
    const auto folder = f.folder.path() / "taken.pexlor";
    // A folder under the target's name makes the write fail without any change of permissions, and
    // the file put inside it shows whether its contents survive.
    std::filesystem::create_directory(folder);
    { std::ofstream(folder / "inside.txt") << "keep"; }
    f.services->dialogs.answers.push_back(folder);
    const auto failed = invoke(f, "profile_export", R"({"id": "b"})");
    ASSERT_TRUE(failed.resolved());
    EXPECT_THAT(failed.answer->value["error"].get<std::string>(), StartsWith("Could not save file: "));
    EXPECT_EQ(failed.answer->value.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(read_all(folder / "inside.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "taken.pexlor.tmp"));
}

TEST(ProfileExport, UnknownIdsAndCancelledDialogs) {
    ShellFixture f({.data = three_profiles()});
    // Both commands look the id up first, so profile_export must answer before it opens a dialog.
    for (const char* command : {"profile_export", "profile_export_code"}) {
        const auto outcome = invoke(f, command, R"({"id": "nope"})");
        ASSERT_TRUE(outcome.resolved()) << command;
        EXPECT_EQ(outcome.answer->value, (nlohmann::json{{"error", "Crosshair not found."}})) << command;
    }
    EXPECT_TRUE(f.services->dialogs.shown.empty());

    // An empty answer stands for a cancelled dialog. The command then answers null, which a caller
    // can tell from both success and an error.
    f.services->dialogs.answers.push_back(std::nullopt);
    const auto cancelled = invoke(f, "profile_export", R"({"id": "a"})");
    ASSERT_TRUE(cancelled.resolved());
    EXPECT_TRUE(cancelled.answer->value.is_null());
    // The folder has no entries at all, so neither an export nor a temporary file was left there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.folder.path()), {}), 0);

    // An id of the wrong type or a missing code is rejected as a bad request, whereas the
    // well-formed but unknown id above resolves with an error object.
    EXPECT_TRUE(invoke(f, "profile_export", R"({"id": 5})").rejected());
    EXPECT_TRUE(invoke(f, "profile_import_code", R"({})").rejected());
}

TEST(ProfileExportCode, AnswersTheCodeAndTheStoredName) {
    auto data = three_profiles();
    data.profiles.edit()[2].name = std::string(200, 'n');  // longer than a code carries
    ShellFixture f({.data = std::move(data)});
    const auto outcome = invoke(f, "profile_export_code", R"({"id": "c"})");
    ASSERT_TRUE(outcome.resolved());
    // All 200 characters come back, so the name is the stored one and not the shortened one in the
    // code.
    EXPECT_EQ(outcome.answer->value["name"], std::string(200, 'n'));
    EXPECT_THAT(outcome.answer->value["code"].get<std::string>(), StartsWith("PEXLOR1."));
    EXPECT_TRUE(f.app->emitted.empty());
}

// Each row gets a fresh library and one picked file. The refused rows must leave the store
// unwritten; the accepted ones are followed through the answer, the file on disk, the event and
// the dialog shown.
TEST(ProfileImport, RoutesAndTheirAnswers) {
    const std::string file = core::export_crosshair_file(testing::small_profile("x", "Shared"));
    struct Case {
        const char* label;
        std::string bytes;
        std::string error;  // start of the error, or empty when the crosshair is added
    };
    const Case cases[] = {
        {"a crosshair file", file, ""},
        {"one with a byte-order mark", "\xEF\xBB\xBF" + file, ""},
        {"not UTF-8", "{\"pexlor\": \"\xC3\x28\"}", "Could not read file: "},
        {"JSON that is no crosshair", "{\"hello\": 1}", "Could not read file: missing field"},
    };
    for (const auto& c : cases) {
        ShellFixture f({.data = three_profiles()});
        f.services->dialogs.answers.push_back(write_picked(f, "in.pexlor", c.bytes));
        const auto outcome = invoke(f, "profile_import");
        ASSERT_TRUE(outcome.resolved()) << c.label;
        const auto& answer = outcome.answer->value;
        if (!c.error.empty()) {
            // The empty default turns a missing error into a failed match, not an exception.
            EXPECT_THAT(answer.value("error", ""), StartsWith(c.error)) << c.label;
            EXPECT_FALSE(f.store_written()) << c.label;
            continue;
        }
        EXPECT_EQ(answer["name"], "Shared") << c.label;
        // The crosshair was exported under the id "x", and the import must give it another, so a
        // shared file cannot take over an existing record's id.
        EXPECT_NE(answer["id"], "x") << c.label;
        EXPECT_EQ(stored_ids(f).back(), answer["id"]) << c.label;
        // "b" was active before, so this shows that the import switched to the new crosshair.
        EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], answer["id"]) << c.label;
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"}) << c.label;
        EXPECT_EQ(f.services->dialogs.shown.at(0).title, "Import a shared crosshair") << c.label;
        EXPECT_EQ(f.services->dialogs.shown.at(0).filters,
                  (std::vector<FileFilter>{{"Pexlor Crosshair", {"pexlor", "json"}}}))
            << c.label;
    }
}

TEST(ProfileImportCode, CodesAndPastedFilesAreAddedAndActivated) {
    // Making a code can fail, so the result is checked before the table below dereferences it.
    const auto code = core::export_share_code(testing::small_profile("x", "Coded"));
    ASSERT_TRUE(code) << code.error();
    const std::string file = core::export_crosshair_file(testing::small_profile("y", "Filed"));
    struct Case {
        std::string text;
        std::string name;
        std::string error;
    };
    // An empty name marks a refused text. The last row leaves the error empty as well, which asks
    // for some error without fixing its wording. The first row wraps the code in spaces and a
    // newline, as pasted text often is.
    const Case cases[] = {
        {"  " + *code + "\n", "Coded", ""},
        {file, "Filed", ""},
        {"", "", "Paste a share code first."},
        {"PEXLOR1.!!!", "", ""},
    };
    for (const auto& c : cases) {
        ShellFixture f({.data = three_profiles()});
        const auto outcome = invoke(f, "profile_import_code", nlohmann::json{{"code", c.text}}.dump());
        ASSERT_TRUE(outcome.resolved()) << c.text;
        const auto& answer = outcome.answer->value;
        if (c.name.empty()) {
            ASSERT_TRUE(answer.contains("error")) << c.text;
            if (!c.error.empty()) {
                EXPECT_EQ(answer["error"], c.error);
            }
            EXPECT_FALSE(f.store_written()) << c.text;
            EXPECT_TRUE(f.app->emitted.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(answer["name"], c.name) << c.text;
        // Three crosshairs to begin with and one added; a replaced record would leave the count at
        // three.
        EXPECT_EQ(stored_ids(f).size(), 4u) << c.text;
        EXPECT_EQ(f.store_file()["settings"]["activeProfileId"], answer["id"]) << c.text;
    }
}

}  // namespace
}  // namespace share_commands_test
}  // namespace pexlor::desktop
