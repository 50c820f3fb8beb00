/*
 * Exercises the functions that add and remove the Pexlor include block in config.txt and that
 * write the included file, using real files in a scratch folder. The fixture derives its paths
 * from that folder and hands the functions a FailingFiles, which logs what is written and fails
 * the steps a test has queued. A typical test puts files in place, calls a function, then compares
 * contents and error texts. Where leftovers matter it also compares the folder's listing.
 */
#include "desktop/audio/apo_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/tests/store_test_support.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/tests/support/fake_apo.hpp"

namespace pexlor::desktop::audio {
namespace apo_files_test {
namespace {

using testing::FailingFiles;
using testing::FileStep;
namespace fs = std::filesystem;

// Members are built in declaration order and paths reads folder, so folder has to stay ahead of
// it. gtest builds a new fixture for each test, so no file, log entry or planned failure carries
// over.
class ApoFiles : public ::testing::Test {
protected:
    core::testing::ScratchFolder folder;
    FailingFiles files;
    // apo_paths returns nothing without a configPath, so this dereference relies on the path being
    // set here.
    ApoPaths paths = *apo_paths(ApoStatus{.configPath = folder.text()});

    // ASSERT_TRUE returns from this helper alone: after a failed write the test is marked as
    // failed but goes on with its next line.
    void put(const std::string& path, const std::string& bytes) { ASSERT_TRUE(files.write(path, bytes)); }
    // A failed read becomes nullopt whatever its reason, so a missing file and an unreadable one
    // look the same to the caller.
    std::optional<std::string> content(const std::string& path) {
        auto bytes = files.read(path);
        return bytes ? std::optional(*bytes) : std::nullopt;
    }
    // Every name in the folder, so a leftover temporary file shows.
    std::set<std::string> names() {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path())) found.insert(entry.path().filename().string());
        return found;
    }
};

constexpr std::string_view kBlock = kIncludeBlock;

// A new block is set apart by a blank line: text without a final LF gets two, text ending in one
// LF gets one, and empty text or text ending in LF LF gets none. Removal takes out the block but
// not those added LFs, so "Preamp: 1 dB" comes back with two LFs at its end, and a config.txt that
// was missing stays behind as an empty file.
TEST_F(ApoFiles, IncludeRulesByConfigContent) {
    const std::string block(kBlock);
    const struct {
        std::string name;
        std::optional<std::string> before;  // none: config.txt missing
        std::string after_ensure;
        // Removal works on whole lines: with the marker in mid-line, the "x " ahead of it goes
        // too. An end marker without a final LF still closes the block.
        std::string after_remove;
    } cases[] = {
        {"missing", std::nullopt, block, ""},
        {"empty", "", block, ""},
        {"lone LF", "\n", "\n\n" + block, "\n\n"},
        {"no final LF", "Preamp: 1 dB", "Preamp: 1 dB\n\n" + block, "Preamp: 1 dB\n\n"},
        {"CRLF", "A\r\nB\r\n", "A\r\nB\r\n\n" + block, "A\r\nB\r\n\n"},
        {"ending LF LF", "A\n\n", "A\n\n" + block, "A\n\n"},
        {"block in the middle", "A\n" + block + "B\n", "A\n" + block + "B\n", "A\nB\n"},
        {"marker mid-line", "A\nx # >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio\nB\n",
         "A\nx # >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio\nB\n", "A\nB\n"},
        {"end marker last without LF", "A\n# >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio",
         "A\n# >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio", "A\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so both files are cleared first. fs::remove returns false
        // for a missing file and does not throw.
        fs::remove(paths.config_txt);
        fs::remove(paths.include_file);
        if (c.before) put(paths.config_txt, *c.before);
        ASSERT_TRUE(ensure_include(files, paths));
        EXPECT_EQ(content(paths.config_txt), c.after_ensure);
        // Applied again: nothing is written.
        files.take_log();
        ASSERT_TRUE(ensure_include(files, paths));
        EXPECT_TRUE(files.take_log().empty());

        ASSERT_TRUE(remove_include(files, paths));
        EXPECT_EQ(content(paths.config_txt).value_or("<missing>"), c.after_remove);
        // The include file ends up with the neutral text although no case here put one in place.
        EXPECT_EQ(content(paths.include_file), std::string(kNeutralConfig));
        // Emptied here so that the check below covers the second removal alone.
        files.take_log();
        ASSERT_TRUE(remove_include(files, paths));
        EXPECT_TRUE(files.take_log().empty());
    }
}

// With the block present twice, one call takes the first and keeps the second, so a caller has to
// repeat the removal to clear duplicates.
TEST_F(ApoFiles, OnlyTheFirstBlockGoesPerRemoval) {
    const std::string block(kBlock);
    put(paths.config_txt, block + "B\n" + block);
    ASSERT_TRUE(remove_include(files, paths));
    EXPECT_EQ(content(paths.config_txt), "B\n" + block);
    ASSERT_TRUE(remove_include(files, paths));
    EXPECT_EQ(content(paths.config_txt), "B\n");
}

// Removal needs the end marker to know where the block stops. Without it the call reports an error
// and keeps config.txt byte for byte, rather than guess how much to cut.
TEST_F(ApoFiles, MalformedAndLoneStartMarker) {
    const std::string lone = "A\n# >>> Pexlor Audio\nB\n";
    put(paths.config_txt, lone);
    // A start marker alone counts as an include: nothing is added.
    EXPECT_TRUE(ensure_include(files, paths));
    files.take_log();
    const auto removed = remove_include(files, paths);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "the Pexlor Audio include block in config.txt is malformed");
    EXPECT_TRUE(files.take_log().empty());
    EXPECT_EQ(content(paths.config_txt), lone);
}

// With no block to cut, config.txt stays as it is, but the include file is still made neutral. Its
// former text goes to the backup file first.
TEST_F(ApoFiles, RemovalWithoutBlockDisarmsOwnFile) {
    put(paths.config_txt, "A\n");
    put(paths.include_file, "Preamp: 3 dB\n");
    ASSERT_TRUE(remove_include(files, paths));
    EXPECT_EQ(content(paths.config_txt), "A\n");
    EXPECT_EQ(content(paths.include_file), std::string(kNeutralConfig));
    EXPECT_EQ(content(paths.backup_file), "Preamp: 3 dB\n");
}

// An unreadable config.txt might still hold the block, so the read error is reported and not taken
// as "no block". The absence of an include file must not turn this into an early success.
TEST_F(ApoFiles, UnreadableConfigFailsRemovalEvenWithoutOwnFile) {
    put(paths.config_txt, std::string("A\n") + std::string(kBlock));
    files.failures.push_back({FileStep::read, "config.txt", "access denied"});
    const auto removed = remove_include(files, paths);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "could not read " + paths.config_txt + ": access denied");
}

// The first write has nothing to back up. Equal text is skipped before the backup step; otherwise
// the repeated "two" would replace "one" in the backup, and the last different text would be lost.
TEST_F(ApoFiles, OwnConfigKeepsBackupAndSkipsEqualText) {
    ASSERT_TRUE(write_own_config(files, paths, "one\n"));
    EXPECT_FALSE(content(paths.backup_file));
    ASSERT_TRUE(write_own_config(files, paths, "two\n"));
    EXPECT_EQ(content(paths.backup_file), "one\n");
    files.take_log();
    ASSERT_TRUE(write_own_config(files, paths, "two\n"));
    EXPECT_TRUE(files.take_log().empty());
}

// The backup comes before the write, so a failed copy ends the call with the old text in place and
// neither a backup nor a temporary file in the folder.
TEST_F(ApoFiles, FailedBackupWritesNothing) {
    put(paths.include_file, "old\n");
    files.failures.push_back({FileStep::copy, "pexlor.txt.bak", "disk full"});
    const auto written = write_own_config(files, paths, "new\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "could not back up " + paths.include_file + ": disk full");
    EXPECT_EQ(content(paths.include_file), "old\n");
    EXPECT_EQ(names(), (std::set<std::string>{"pexlor.txt"}));
}

// The new text goes to a temporary file that then replaces the target. If the replace fails and a
// target exists, the target is moved aside to the .old name and the temporary file is renamed into
// the free place. A failure queued for ".old" hits the move aside, one for "config.txt" hits the
// rename after it.
TEST_F(ApoFiles, EachAtomicWriteStepFailingOnce) {
    const auto target = paths.config_txt;
    const auto temporary = join_path(folder.text(), ".config.txt.4242.tmp");
    const struct {
        std::string name;
        std::vector<FailingFiles::Failure> failures;
        bool target_exists;
        std::string message;  // empty: success
        std::string left;     // the target's content afterwards
    } cases[] = {
        {"temporary write", {{FileStep::write, ".tmp", "disk full"}}, true,
         "could not write " + temporary + ": disk full", "old"},
        {"replace, no target", {{FileStep::move_replace, "config.txt", "denied"}}, false,
         "could not replace " + target + ": denied", "<missing>"},
        {"replace, then aside works", {{FileStep::move_replace, "config.txt", "denied"}}, true, "", "new"},
        {"replace and aside", {{FileStep::move_replace, "config.txt", "denied"}, {FileStep::move_no_replace, ".old", "busy"}},
         true, "could not replace " + target + ": denied; busy", "old"},
        {"second rename", {{FileStep::move_replace, "config.txt", "denied"}, {FileStep::move_no_replace, "config.txt", "gone"}},
         true, "could not replace " + target + ": gone", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // names() returns its own set, so deleting files here does not disturb a directory listing
        // in progress.
        for (const auto& name : names()) fs::remove(folder.path() / name);
        if (c.target_exists) put(target, "old");
        files.failures = c.failures;
        const auto written = write_atomic(files, target, "new");
        EXPECT_EQ(written ? "" : written.error(), c.message);
        EXPECT_EQ(content(target).value_or("<missing>"), c.left);
        // No temporary or aside file stays, whatever failed.
        const std::set<std::string> expected =
            c.left == "<missing>" ? std::set<std::string>{} : std::set<std::string>{"config.txt"};
        EXPECT_EQ(names(), expected);
        EXPECT_TRUE(files.failures.empty()) << "a planned failure never happened";
    }
}

// The replace, the second rename and the return of the old file fail in turn. Nothing is left
// under the target's name, so cleaning up as usual would destroy the last copy of both texts; the
// .old and .tmp files therefore stay.
TEST_F(ApoFiles, LastCopiesStayWhenPuttingBackFails) {
    const auto target = paths.config_txt;
    put(target, "old");
    files.failures = {{FileStep::move_replace, "config.txt", "denied"},
                      {FileStep::move_no_replace, "config.txt", "gone"},
                      {FileStep::move_no_replace, "config.txt", "still gone"}};
    const auto written = write_atomic(files, target, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(content(folder.file(".config.txt.4242.old")), "old");
    EXPECT_EQ(content(folder.file(".config.txt.4242.tmp")), "new");
}

// The writers report a missing config folder and do not create it. write_atomic has its own
// wording, and refuses a bare file name because it has no parent folder to hold the temporary
// file.
TEST_F(ApoFiles, WritersNeedTheFolder) {
    const auto missing = *apo_paths(ApoStatus{.configPath = folder.file("absent")});
    const auto expected = "The Equalizer APO config folder was not found at " + missing.config_dir + ".";
    EXPECT_EQ(ensure_include(files, missing).error(), expected);
    EXPECT_EQ(write_own_config(files, missing, "x").error(), expected);
    EXPECT_EQ(write_config_file(files, missing, "x").error(), expected);
    EXPECT_EQ(write_atomic(files, missing.config_txt, "x").error(),
              "the audio config folder was not found at " + missing.config_dir);
    EXPECT_EQ(write_atomic(files, "config.txt", "x").error(), "config.txt has no parent folder");
    EXPECT_FALSE(apo_paths(ApoStatus{}));
}

}  // namespace
}  // namespace apo_files_test
}  // namespace pexlor::desktop::audio
