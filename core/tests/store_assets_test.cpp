/*
 * Exercises the rules for asset names and extensions, then saves, resolves, reads and deletes real
 * files under a scratch folder. The name and extension tests call plain functions and need no
 * files. The others share a fixture whose ports have a fixed clock and counter, so the id of the
 * next save can be worked out beforehand from a second FixedPorts in the same state. Refused names
 * are checked twice: by the error returned and by the files still being as they were.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/store/assets.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/record_id.hpp"
#include "store_test_support.hpp"

namespace pexlor::core {
namespace store_assets_test {
namespace {

using testing::FixedPorts;
using testing::ScratchFolder;
using ::testing::StartsWith;
using namespace std::string_view_literals;

const std::vector<std::uint8_t> payload{'b', 'y', 't', 'e', 's'};

// APPDATA points into a scratch folder; the data folder is <scratch>\app\pexlor.
struct AssetsTest : ::testing::Test {
    // The order of these members matters: the app data path is built from scratch, and ports is
    // taken from fixed, so each must be constructed before the next.
    ScratchFolder scratch;
    FixedPorts fixed{.appdata = scratch.file("app")};
    StorePorts ports = fixed.ports();

    std::string assets() const { return join_path(join_path(scratch.file("app"), "pexlor"), "assets"); }
    bool exists(const std::string& path) const { return *platform::exists(path); }
};

TEST(AssetNames, OnlyOnePlainFileNameIsAccepted) {
    // Many of these are near misses of reserved device names: "com10" has one digit too many,
    // "lpt" has none, and "nul_x" only begins like one. They guard against a check that matches
    // prefixes.
    for (const char* name : {"a.png", "loyw3v28-mv6o0b5b.gif", "x", ".hidden", "a b.mp3", "x.y", "console.png", "nul_x.png",
                             "com10.png", "lpt.png", "comx", "connul", ".nul", "x .png"})
        EXPECT_TRUE(is_plain_file_name(name)) << name;
    // Device names are refused in any letter case and with any extension, even with a space before
    // the dot as in "aux .txt". The last entry ends in a superscript one, which Windows also takes
    // as a port digit.
    for (const char* name : {"", ".", "..", "...", "a\\b.png", "a/b.png", "C:\\x.png", "C:x.png", "..\\..\\x", "../x",
                             "\\x", "/x", "x\\", "stream:$DATA", "C:",
                             // names Windows opens as another file or as a device
                             "x.", "x ", "x. . ", "a.png.", "NUL", "nul", "Con", "PRN", "aux", "COM1", "com9", "LPT1", "lpt9",
                             "nul.png", "NUL.tar.gz", "Com1.txt", "aux .txt", "CONIN$", "conout$", "COM\xc2\xb9"})
        EXPECT_FALSE(is_plain_file_name(name)) << name;
    // The system stops reading a name at a NUL, so each of these names another file or a device.
    for (const std::string_view name : {"x.png\0"sv, "COM1\0"sv, "..\0"sv, "NUL\0.png"sv, "\0"sv, "a\0b.png"sv})
        EXPECT_FALSE(is_plain_file_name(name)) << ::testing::PrintToString(std::string(name));
}

TEST(AssetNames, Extensions) {
    // Leading dots are dropped, then the rest is kept whole or refused whole: "..png" gives "png",
    // while "a.b" gives nothing instead of "b". Sixteen characters still pass and seventeen do
    // not. Letter case is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"png", "png"},   {".png", "png"}, {"..png", "png"}, {"PNG", "PNG"},     {"", ""},
        {"...", ""},      {"mp3", "mp3"},  {"a.b", ""},      {"p/../../x", ""},  {"..\\x", ""},
        {"x y", ""},      {"é", ""},       {"1234567890abcdef", "1234567890abcdef"},
        {"1234567890abcdefg", ""},          {"png:stream", ""},
    };
    for (const auto& [extension, kept] : cases) EXPECT_EQ(asset_extension(extension), kept) << extension;
}

TEST_F(AssetsTest, SaveNamesTheFileByANewIdAndExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"png", ".png"}, {".png", ".png"}, {"..png", ".png"}, {"PNG", ".PNG"}, {"", ""}, {"...", ""},
        {"/../../evil", ""}, {"\\..\\x", ""},
    };
    for (const auto& [extension, suffix] : cases) {
        SCOPED_TRACE(extension);
        // Built anew in each pass from the current clock and counter, because every save moves the
        // shared state on. It must be read before save_asset runs, or it would predict the id
        // after the one used.
        FixedPorts probe{.clock = fixed.clock, .counter = fixed.counter};
        const std::string expected = new_id(probe.ports()) + suffix;
        auto name = save_asset(payload, extension, ports);
        ASSERT_TRUE(name) << name.error();
        EXPECT_EQ(*name, expected);
        auto bytes = read_asset(*name, ports);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, payload);
        EXPECT_TRUE(exists(join_path(assets(), *name)));
    }
    // Nothing was written anywhere but the assets folder.
    std::size_t files = 0;
    // The walk starts at the scratch root, not at the assets folder, so a file that "/../../evil"
    // had placed higher up would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_EQ(testing::utf8(entry.path().parent_path()), testing::utf8(platform::native_path(assets())));
        }
    // Several cases share a suffix, so a count equal to the number of cases also shows that no
    // save replaced an earlier file.
    EXPECT_EQ(files, std::size(cases));
}

TEST_F(AssetsTest, InvalidNamesTouchNoFile) {
    // A file outside the assets folder that crafted names would reach.
    const std::string outside = join_path(join_path(scratch.file("app"), "pexlor"), "victim.txt");
    // The folder has to exist first; otherwise the names with ".." could fail merely because there
    // was no path to walk.
    ASSERT_TRUE(platform::create_folders(assets()));
    testing::write_text(outside, "keep");
    // Windows would open this file for "victim.txt." or "victim.txt ", so its text shows that such
    // names are refused and not quietly shortened to a valid one.
    testing::write_text(join_path(assets(), "victim.txt"), "asset");
    for (const std::string_view name :
         std::initializer_list<std::string_view>{"..\\victim.txt", "../victim.txt", "", ".", "..", "C:\\victim.txt",
                                                 "a\\b.png", "a/b.png", "C:x.png", "victim.txt.", "victim.txt ",
                                                 "victim.txt. . ", "NUL", "nul.png", "COM1", "victim.txt\0"sv,
                                                 "victim.txt\0.png"sv, "..\0"sv}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        auto path = asset_path(name, ports);
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error(), "invalid asset name");
        auto read = read_asset(name, ports);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "invalid asset name");
        auto removed = delete_asset(name, ports);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), "invalid asset name");
    }
    EXPECT_EQ(testing::read_text(outside), "keep");
    // The names "" and "." would resolve to the assets folder itself, so a delete that let them
    // through could remove it.
    EXPECT_TRUE(exists(assets()));
    EXPECT_EQ(testing::read_text(join_path(assets(), "victim.txt")), "asset");
}

TEST_F(AssetsTest, PathAndDelete) {
    EXPECT_EQ(*asset_path("a.png", ports), join_path(assets(), "a.png"));
    // The trailing backslash of the app data path must not be doubled in the result.
    FixedPorts plain{.appdata = "D:\\Data\\"};
    EXPECT_EQ(*asset_path("a.png", plain.ports()), "D:\\Data\\pexlor\\assets\\a.png");

    auto name = save_asset(payload, "gif", ports);
    ASSERT_TRUE(name) << name.error();
    EXPECT_TRUE(delete_asset(*name, ports));
    EXPECT_FALSE(exists(join_path(assets(), *name)));
    // A file that is not there is no error.
    EXPECT_TRUE(delete_asset(*name, ports));
    auto missing = read_asset(*name, ports);
    ASSERT_FALSE(missing);
    // A missing file and a refused name have to give different errors, so that a caller can tell
    // them apart.
    EXPECT_NE(missing.error(), "invalid asset name");
}

TEST_F(AssetsTest, SaveFailuresSayWhatFailed) {
    // A file where the assets folder should be.
    ASSERT_TRUE(platform::create_folders(join_path(scratch.file("app"), "pexlor")));
    testing::write_text(assets(), "not a folder");
    auto name = save_asset(payload, "png", ports);
    ASSERT_FALSE(name);
    EXPECT_THAT(name.error(), StartsWith("Could not create the assets folder: "));
    // The blocking file must go before the second half, which would otherwise stop at the folder
    // error again.
    ASSERT_TRUE(platform::remove_file(assets()));

    // A folder where the new file should be.
    FixedPorts probe{.clock = fixed.clock, .counter = fixed.counter};
    // The probe is made after the failed save, so it predicts the right id whether or not that
    // save used one up.
    const std::string taken = join_path(assets(), new_id(probe.ports()) + ".png");
    ASSERT_TRUE(platform::create_folders(taken));
    name = save_asset(payload, "png", ports);
    ASSERT_FALSE(name);
    EXPECT_THAT(name.error(), StartsWith("Could not save the asset: "));
}

}  // namespace
}  // namespace store_assets_test
}  // namespace pexlor::core
