/*
 * Pins down how a picked file becomes a crosshair's name and text, and how a crosshair's name
 * becomes a file name. The helpers are called directly, without a command or dialog; just the
 * reading test needs real files, in a scratch folder. Failures come back as an error text in the
 * result, which the tests compare in full where the wording is fixed and by its start where the
 * system supplies the rest.
 */
#include "desktop/commands/picked_file.hpp"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tests/store_test_support.hpp"
#include "desktop/commands/share_commands.hpp"

namespace pexlor::desktop {
namespace picked_file_test {
namespace {

using ::testing::StartsWith;

// A dot in first place does not split, so ".png" is all name, while "..x" splits at its second dot
// into "." and "x". The optional extension keeps "a.", whose extension is empty, apart from
// "noext", which has none.
TEST(PickedFileNames, NameAndExtensionFollowTheLastDot) {
    struct Case {
        const char* file;
        const char* name;
        std::optional<std::string> extension;
    };
    const Case cases[] = {
        {"cross.png", "cross", "png"},
        {"CROSS.JSON", "CROSS", "JSON"},
        {"a.b.c", "a.b", "c"},
        {"a.", "a", ""},  // std::filesystem says "."
        {".png", ".png", std::nullopt},
        {"..x", ".", "x"},
        {"noext", "noext", std::nullopt},
        {"", "", std::nullopt},
        {"Прицел.gif", "Прицел", "gif"},
    };
    for (const auto& c : cases) {
        const auto parts = split_file_name(c.file);
        EXPECT_EQ(parts.name, c.name) << c.file;
        EXPECT_EQ(parts.extension, c.extension) << c.file;
    }
}

TEST(PickedFileNames, RecordNamesFallBackOnlyWithoutAFileName) {
    EXPECT_EQ(record_name_for("/tmp/Thin Cross.png", "Crosshair"), "Thin Cross");
    EXPECT_EQ(record_name_for("/tmp/.png", "Crosshair"), ".png");
    EXPECT_EQ(record_name_for("/tmp/", "Crosshair"), "Crosshair");
    // A file system name that is no Unicode still gives a name.
#ifdef _WIN32
    const std::filesystem::path odd(std::wstring(L"C:\\tmp\\b") + wchar_t(0xD800) + L"z.png");
#else
    const std::filesystem::path odd(std::string("/tmp/b\xFFz.png"));
#endif
    // The byte or lone surrogate that cannot be converted becomes U+FFFD, written here as its
    // three UTF-8 bytes.
    EXPECT_EQ(record_name_for(odd, "Crosshair"), "b\xEF\xBF\xBDz");
}

// Each reserved character becomes one underscore, so "a/b:c*?" ends in two. Spaces, tabs, dots and
// non-ASCII letters stay, and an empty name leaves just the extension.
TEST(PickedFileNames, ExportNamesReplaceTheNineReservedCharactersOnly) {
    struct Case {
        const char* profile;
        const char* file;
    };
    const Case cases[] = {
        {"a/b:c*?", "a_b_c__.pexlor"},
        {"", ".pexlor"},
        {"Прицел", "Прицел.pexlor"},
        {" \\\"<>| ", " _____ .pexlor"},
        {"tab\there.", "tab\there..pexlor"},
    };
    for (const auto& c : cases) EXPECT_EQ(export_file_name(c.profile), c.file) << c.profile;
}

TEST(PickedFileRead, RefusesLargeFilesBeforeReadingAndNamesSystemErrors) {
    core::testing::ScratchFolder folder;
    const auto big = folder.path() / "big.png";
    { std::ofstream(big) << ""; }
    // Sets the length to one byte over the limit without the test having to write 64 MiB.
    std::filesystem::resize_file(big, kPickedFileLimit + 1);
    EXPECT_EQ(read_picked_file(big).error(), "Could not read file: the file is larger than 64 MiB");

    const auto small = folder.path() / "small.txt";
    { std::ofstream(small) << "{}"; }
    EXPECT_EQ(read_picked_file(small).value(), "{}");

    EXPECT_THAT(read_picked_file(folder.path() / "missing.png").error(), StartsWith("Could not read file: "));
    EXPECT_THAT(read_picked_file(folder.path()).error(), StartsWith("Could not read file: "));
}

TEST(PickedFileRead, OneLeadingByteOrderMarkIsDropped) {
    EXPECT_EQ(without_byte_order_mark("\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(without_byte_order_mark("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "\xEF\xBB\xBF{}");
    EXPECT_EQ(without_byte_order_mark("{}"), "{}");
    // Two of the mark's three bytes are not a mark and stay in place.
    EXPECT_EQ(without_byte_order_mark("\xEF\xBB"), "\xEF\xBB");
}

// The check runs on the whole file, mark included: a cut mark is not UTF-8.
TEST(PickedFileRead, TextIsCheckedThenLosesItsMark) {
    EXPECT_EQ(picked_text("\xEF\xBB\xBF{}", "no"), "{}");
    EXPECT_EQ(picked_text("{}", "no"), "{}");
    EXPECT_EQ(picked_text("\xEF\xBB{}", "no"), std::unexpected(std::string("no")));
    // The error is the caller's own text, passed as the second argument.
    EXPECT_EQ(picked_text("{\"a\": \"\xFF\"}", "not text"), std::unexpected(std::string("not text")));
}

}  // namespace
}  // namespace picked_file_test
}  // namespace pexlor::desktop
