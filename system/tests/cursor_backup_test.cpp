// The pointer backup file: its exact text, what it reads back, what it
// refuses, and what a failed write leaves.
#include "system/cursor/cursor_backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/data_paths.hpp"
#include "core/tests/store_test_support.hpp"

namespace pexlor::system {
namespace cursor_backup_test {
namespace {

using core::testing::read_text;
using core::testing::write_text;

class CursorBackupTest : public ::testing::Test {
protected:
    // The data paths are resolved below this folder, so each test works on its own scratch files.
    CursorBackupTest() { fixed.appdata = folder.text(); }

    std::string path() { return core::active_cursor_path(ports); }
    void write_file(const std::string& text) {
        // The cursors folder must exist before the plain write; write_cursor_backup is not used
        // here, as these tests need text it would not produce.
        std::filesystem::create_directories(core::platform::native_path(core::cursors_dir(ports)));
        write_text(path(), text);
    }

    core::testing::ScratchFolder folder;
    core::testing::FixedPorts fixed;
    // Members are built in declaration order and appdata is set later, in the constructor's body,
    // so ports has to consult fixed at the time of a call, not keep an earlier value.
    core::StorePorts ports = fixed.ports();
};

// Each field has a value of its own, and the paths contain backslashes, so the exact-text test
// also covers JSON escaping.
const CursorBackup kReplaced{.mode = CursorMode::Scheme,
                             .valueName = "Arrow",
                             .originalExists = true,
                             .originalType = 1,
                             .originalValue = "C:\\Windows\\Cursors\\aero_arrow.cur",
                             .appliedPath = "C:\\Users\\me\\AppData\\Roaming\\pexlor\\cursors\\active-00ab.cur"};

TEST_F(CursorBackupTest, IsWrittenByteForByte) {
    ASSERT_TRUE(write_cursor_backup(kReplaced, ports));
    EXPECT_EQ(read_text(path()),
              "{\n"
              "  \"mode\": \"scheme\",\n"
              "  \"valueName\": \"Arrow\",\n"
              "  \"originalExists\": true,\n"
              "  \"originalType\": 1,\n"
              "  \"originalValue\": \"C:\\\\Windows\\\\Cursors\\\\aero_arrow.cur\",\n"
              "  \"appliedPath\": \"C:\\\\Users\\\\me\\\\AppData\\\\Roaming\\\\pexlor\\\\cursors\\\\active-00ab.cur\"\n"
              "}");
    // The text goes to a temporary file beside the target first; a finished write must leave none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(core::platform::native_path(path() + ".tmp")));
}

TEST_F(CursorBackupTest, ReadsBackWhatWasWritten) {
    // Names just the mode and the path, so the remaining fields make the round trip with their
    // defaults.
    const CursorBackup absent{.mode = CursorMode::Static, .appliedPath = "D:\\x\\active-1.ani"};
    for (const auto& backup : {kReplaced, absent}) {
        ASSERT_TRUE(write_cursor_backup(backup, ports));
        const auto read = read_cursor_backup(ports);
        // Two layers: the outer result says whether reading worked, the inner one whether there
        // was a backup.
        ASSERT_TRUE(read && *read) << (read ? "no backup" : read.error());
        EXPECT_EQ(**read, backup);
    }
    EXPECT_FALSE(absent.originalExists);
    // The default type is 2, which is kRegExpandSz, not the 1 used in kReplaced.
    EXPECT_EQ(absent.originalType, 2u);
}

TEST_F(CursorBackupTest, NoFileIsNoBackupAndRemovingTwiceSucceeds) {
    const auto none = read_cursor_backup(ports);
    ASSERT_TRUE(none);
    // A missing file is a successful read with nothing in it, so callers can tell it from a
    // damaged file.
    EXPECT_FALSE(*none);
    ASSERT_TRUE(write_cursor_backup(kReplaced, ports));
    EXPECT_TRUE(remove_cursor_backup(ports));
    // The file is already gone at the second call, which must count as success.
    EXPECT_TRUE(remove_cursor_backup(ports));
    EXPECT_FALSE(*read_cursor_backup(ports));
}

TEST_F(CursorBackupTest, KeysInAnyOrderAndUnknownKeysRead) {
    // The unknown key holds an array with an object inside, so skipping it takes more than
    // skipping one plain value. The spaces after the closing brace must be accepted too.
    write_file(R"({"note": [1, {"a": null}], "appliedPath": "p", "originalValue": "v", "originalType": 2,
                 "originalExists": false, "valueName": "Arrow", "mode": "static"}  )");
    const auto read = read_cursor_backup(ports);
    ASSERT_TRUE(read && *read) << (read ? "none" : read.error());
    EXPECT_EQ(**read, (CursorBackup{CursorMode::Static, "Arrow", false, 2, "v", "p"}));
}

TEST_F(CursorBackupTest, RefusesWhatIsNotABackupAndKeepsTheFile) {
    // The four fields that are valid in several cases, so that those cases spell out only what is
    // wrong.
    const std::string valid_rest =
        R"("valueName": "Arrow", "originalExists": true, "originalType": 1, "originalValue": "v")";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\"mode\": \"scheme\",\n" + valid_rest + "}", "missing field `appliedPath` at line 2 column"},
        {R"({"mode": "Scheme", )" + valid_rest + R"(, "appliedPath": "p"})", "unknown variant `Scheme`"},
        {R"({"mode": "scheme", "mode": "static", )" + valid_rest + R"(, "appliedPath": "p"})",
         "duplicate field `mode`"},
        {R"({"mode": "scheme", "valueName": "Arrow", "originalExists": 1, "originalType": 1, "originalValue": "v", "appliedPath": "p"})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"mode": "scheme", "valueName": "Arrow", "originalExists": true, "originalType": -1, "originalValue": "v", "appliedPath": "p"})",
         "expected u32"},
        {R"({"mode": "scheme", )" + valid_rest + R"(, "appliedPath": "p"} x)", "trailing characters"},
        {"", "EOF while parsing"},
    };
    for (const auto& c : cases) {
        write_file(c.text);
        const auto read = read_cursor_backup(ports);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().starts_with("Could not parse " + path() + ": ")) << read.error();
        EXPECT_NE(read.error().find(c.message), std::string::npos) << read.error();
        // Reading must neither delete nor rewrite a file that it refuses.
        EXPECT_EQ(read_text(path()), c.text);
    }
}

TEST_F(CursorBackupTest, AFailedWriteSaysWhichStepAndKeepsThePreviousBackup) {
    const auto data = core::data_dir(ports);
    std::filesystem::create_directories(core::platform::native_path(data));
    // A file where the cursors folder belongs.
    write_text(core::cursors_dir(ports), "not a folder");
    // The folder step comes first and fails, because a plain file has the folder's name.
    auto written = write_cursor_backup(kReplaced, ports);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Could not create " + core::cursors_dir(ports) + ": ")) << written.error();
    // Cleared so that the next write can create the real folder.
    std::filesystem::remove(core::platform::native_path(core::cursors_dir(ports)));

    ASSERT_TRUE(write_cursor_backup(kReplaced, ports));
    const std::string previous = read_text(path());
    // A folder under the temporary name keeps the file from being opened for writing.
    std::filesystem::create_directory(core::platform::native_path(path() + ".tmp"));
    // A default backup differs from kReplaced, so any change to the stored file would show in the
    // comparison below.
    written = write_cursor_backup(CursorBackup{}, ports);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Could not write " + path() + ".tmp: ")) << written.error();
    // The final file is untouched because the failure comes before anything is put in its place.
    EXPECT_EQ(read_text(path()), previous);
    std::filesystem::remove(core::platform::native_path(path() + ".tmp"));

    // A folder at the final name: written, but it cannot be put in place.
    std::filesystem::remove(core::platform::native_path(path()));
    // The folder is given content, so neither a rename over it nor a plain remove can clear it
    // away.
    std::filesystem::create_directories(core::platform::native_path(path()) / "inside");
    written = write_cursor_backup(kReplaced, ports);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Could not finalize " + path() + ": ")) << written.error();
    // When the last step fails, the temporary file written before it must be removed as well.
    EXPECT_FALSE(std::filesystem::exists(core::platform::native_path(path() + ".tmp")));
}

}  // namespace
}  // namespace cursor_backup_test
}  // namespace pexlor::system
