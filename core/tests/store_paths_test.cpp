/*
 * Checks where the store keeps its data, how record ids are built and how clock values are
 * converted. The path and id tests mostly run on fixed ports, so their results are exact strings.
 * The last tests change the real APPDATA variable of the process and put a saved value back at the
 * end, because other tests in the same process share it.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/record_id.hpp"
#include "store_test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pexlor::core {
namespace store_paths_test {
namespace {

using testing::FixedPorts;

TEST(StorePaths, FollowAppData) {
    struct Case {
        std::optional<std::string> appdata;
        std::string store_file;
        std::string data;
    };
    // Added separators are backslashes, while slashes already in APPDATA stay: "D:/Data/" gives
    // "D:/Data/pexlor" and then "\\pexlor-store.json". A trailing separator is not doubled, and a
    // bare "D:" gets none, since one would turn a drive-relative path into an absolute one.
    const Case cases[] = {
        {"D:\\Data", "D:\\Data\\pexlor\\pexlor-store.json", "D:\\Data\\pexlor"},
        {"D:\\Data\\", "D:\\Data\\pexlor\\pexlor-store.json", "D:\\Data\\pexlor"},
        {"D:/Data/", "D:/Data/pexlor\\pexlor-store.json", "D:/Data/pexlor"},
        {std::nullopt, "pexlor-store.json", "."},
        {"", "pexlor\\pexlor-store.json", "pexlor"},
        {"D:", "D:pexlor\\pexlor-store.json", "D:pexlor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appdata.value_or("<unset>"));
        FixedPorts fixed{.appdata = c.appdata};
        const StorePorts ports = fixed.ports();
        EXPECT_EQ(store_file_path(ports), c.store_file);
        EXPECT_EQ(data_dir(ports), c.data);
        EXPECT_EQ(cursors_dir(ports), join_path(c.data, "cursors"));
        EXPECT_EQ(active_cursor_path(ports), join_path(join_path(c.data, "cursors"), "active.json"));
        // The store file always lies in the data folder.
        EXPECT_EQ(parent_path(store_file_path(ports)), c.appdata ? c.data : "");
    }
    // The loop builds its expected cursor paths with join_path itself, so these literals pin the
    // actual text.
    FixedPorts fixed{.appdata = "D:\\Data"};
    EXPECT_EQ(cursors_dir(fixed.ports()), "D:\\Data\\pexlor\\cursors");
    EXPECT_EQ(active_cursor_path(fixed.ports()), "D:\\Data\\pexlor\\cursors\\active.json");
}

// A run of separators counts as one, a root keeps its separator ("C:\\x" gives "C:\\"), and a bare
// file name has an empty parent.
TEST(StorePaths, ParentPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"pexlor-store.json", ""},       {"a\\b", "a"},     {"a/b", "a"},   {"a\\\\b", "a"},
        {"C:\\x", "C:\\"},               {"C:x", "C:"},     {"\\x", "\\"},  {"D:\\Data\\pexlor\\f", "D:\\Data\\pexlor"},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(parent_path(path), parent) << path;
}

TEST(RecordIds, Base36) {
    EXPECT_EQ(to_base36(0), "0");
    EXPECT_EQ(to_base36(35), "z");
    EXPECT_EQ(to_base36(36), "10");
    EXPECT_EQ(to_base36(1700000000000), "loyw3v28");
    EXPECT_EQ(to_base36(~0ULL), "3w5e11264sgsf");
}

TEST(RecordIds, WorkedIds) {
    FixedPorts fixed;
    const StorePorts ports = fixed.ports();
    // The part before the dash is the clock in base 36. The clock stands still here, so only the
    // counter, 0 and then 1, makes the two suffixes differ.
    EXPECT_EQ(new_id(ports), "loyw3v28-mv6o0b5b");
    EXPECT_EQ(new_id(ports), "loyw3v28-ld4g4lan");
    EXPECT_EQ(fixed.counter, 2u);
}

TEST(RecordIds, TheSecondClockReadingFeedsTheMix) {
    std::uint64_t readings = 0;
    // The first reading gives the usual time and later ones a millisecond more. The prefix
    // therefore stays the same, while the suffix differs from the one for counter 0 under a still
    // clock.
    StorePorts ports{[&] { return readings++ == 0 ? 1700000000000ULL : 1700000000001ULL; }, [] { return 0ULL; },
                     [] { return std::optional<std::string>(); }};
    const std::string id = new_id(ports);
    EXPECT_EQ(id.substr(0, 9), "loyw3v28-");
    EXPECT_NE(id, "loyw3v28-mv6o0b5b");
}

TEST(RecordIds, RealIdsDifferWithinOneMillisecond) {
    // The set drops repeats, so a size of 1000 means that no id came twice.
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(new_id());
    EXPECT_EQ(ids.size(), 1000u);
    for (const std::string& id : ids) {
        // Asserted first, because the suffix length below is counted from the dash.
        ASSERT_EQ(std::count(id.begin(), id.end(), '-'), 1) << id;
        EXPECT_LE(id.size() - id.find('-') - 1, 8u) << id;
    }
}

TEST(Clock, FileTimeBefore1970IsZero) {
    EXPECT_EQ(platform::filetime_to_unix_ms(0), 0u);
    // One step before the epoch must give 0; a plain unsigned subtraction would wrap to a huge
    // time.
    EXPECT_EQ(platform::filetime_to_unix_ms(116444736000000000ULL - 1), 0u);
    EXPECT_EQ(platform::filetime_to_unix_ms(116444736000000000ULL), 0u);
    // A FILETIME step is 100 ns, so 10000 steps make a millisecond: 17000000000000000 / 10000 =
    // 1700000000000, and the extra 9999 steps are rounded down.
    EXPECT_EQ(platform::filetime_to_unix_ms(116444736000000000ULL + 17000000000000000ULL + 9999), 1700000000000u);
    const std::uint64_t now = now_ms();
    EXPECT_GT(now, 1700000000000u);  // the real clock, in milliseconds
    EXPECT_LT(now, 4102444800000u);
}

#ifdef _WIN32
// The real environment, read with the wide API.
TEST(Environment, RealAppDataOnWindows) {
    wchar_t saved[32768];
    const DWORD saved_length = GetEnvironmentVariableW(L"APPDATA", saved, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L"D:\\Data\\\x00e9"));
    EXPECT_EQ(store_file_path(), "D:\\Data\\\xc3\xa9\\pexlor\\pexlor-store.json");
    // A lone surrogate has no UTF-8 form, so the variable counts as unset and the paths fall back
    // to the current folder.
    const wchar_t surrogate[] = {L'D', L':', 0xD800, 0};
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", surrogate));
    EXPECT_EQ(store_file_path(), "pexlor-store.json");
    EXPECT_EQ(data_dir(), ".");
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
    EXPECT_EQ(data_dir(), ".");
    if (saved_length > 0) SetEnvironmentVariableW(L"APPDATA", saved);
}
#else
TEST(Environment, RealAppDataOnPosix) {
    const char* saved = std::getenv("APPDATA");
    // Copied before the first setenv, which may invalidate the pointer from getenv.
    const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("APPDATA", "/data", 1);
    EXPECT_EQ(data_dir(), "/data\\pexlor");
    // The byte 0xff cannot occur in UTF-8, so this value is treated like an unset variable.
    setenv("APPDATA", "/data\xff", 1);
    EXPECT_EQ(data_dir(), ".");
    unsetenv("APPDATA");
    EXPECT_EQ(store_file_path(), "pexlor-store.json");
    if (keep) setenv("APPDATA", keep->c_str(), 1);
}
#endif

}  // namespace
}  // namespace store_paths_test
}  // namespace pexlor::core
