/*
 * Runs loading and saving of the store against real files in a scratch folder. A load returns a
 * status along with a Store: a missing file gives defaults, unusable text is renamed to a sibling
 * that carries the clock in its name, and a file locked by another program is left where it is. In
 * that last case the refusal to overwrite travels inside the Store, so later saves made from it
 * fail too. Saves go through a ".tmp" sibling, and the tests of failed saves check that the old
 * text is still in place.
 */
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/store/data_paths.hpp"
#include "core/store/store_file.hpp"
#include "core/store/store_text.hpp"
#include "store_test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pexlor::core {
namespace store_file_test {
namespace {

using testing::FixedPorts;
using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A minimal valid store: the pixel text decodes to four bytes of 255, which is one RGBA pixel and
// so matches the 1 by 1 size.
constexpr const char* library_text =
    R"({"profiles":[{"id":"mine","name":"My crosshair","width":1,"height":1,"pixels":"/////w=="}],"defaultsVersion":2})";

// Gives each test its own folder and clock. The ports follow later changes to fixed, so a test can
// move the clock and have the next load see it.
struct StoreFileTest : ::testing::Test {
    ScratchFolder scratch;
    FixedPorts fixed;
    StorePorts ports = fixed.ports();
    std::string path = scratch.file("pexlor-store.json");

    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            names.push_back(testing::utf8(entry.path().filename()));
        // Directory iteration has no set order, so the names are sorted to make comparisons with a
        // fixed list stable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The default time is the starting clock of FixedPorts; a test that moves the clock has to
    // pass the new value.
    std::string aside(std::uint64_t ms = 1700000000000) const {
        return path + ".unreadable-" + std::to_string(ms);
    }
};

TEST_F(StoreFileTest, MissingFileGivesSilentDefaults) {
    const StoreLoad load = load_store(path, ports);
    EXPECT_EQ(load.status, StoreLoadStatus::missing);
    EXPECT_EQ(load.store.path, path);
    EXPECT_EQ(load.store.data, StoreData{});
    EXPECT_FALSE(store_load_warning(load));
    // Loading must not create the file or anything else; only a save writes.
    EXPECT_TRUE(folder_names().empty());
    // A missing parent folder counts as a missing file, not as a read error.
    EXPECT_EQ(load_store(scratch.file("no-folder\\pexlor-store.json"), ports).status, StoreLoadStatus::missing);
}

TEST_F(StoreFileTest, LoadsTheStoreAndSkipsOneByteOrderMark) {
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        write_text(path, prefix + library_text);
        const StoreLoad load = load_store(path, ports);
        ASSERT_EQ(load.status, StoreLoadStatus::loaded) << load.problem;
        ASSERT_EQ(load.store.data.profiles.size(), 1u);
        EXPECT_EQ(load.store.data.profiles[0].name, "My crosshair");
        EXPECT_EQ(load.store.data.defaultsVersion, 2u);
        EXPECT_FALSE(load.store.overwrite_refused);
    }
    // Only the first mark is skipped. The second stays in front of the JSON, which makes the text
    // unusable, so the file is moved aside.
    write_text(path, std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + library_text);
    EXPECT_EQ(load_store(path, ports).status, StoreLoadStatus::moved_aside);
}

// Every unusable file is kept aside byte for byte, and the next save does
// not touch the kept copy.
TEST_F(StoreFileTest, UnusableFileIsMovedAsideBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::string content;
        std::string problem;
    };
    // The first record is valid and only the second has a width of -1. The load still returns no
    // profiles at all: one bad record sets the whole file aside instead of being dropped, so
    // nothing is lost silently.
    const std::string bad_record =
        R"({"profiles":[{"id":"mine","name":"My crosshair","width":1,"height":1,"pixels":"/////w=="},)"
        R"({"id":"x","name":"broken","width":-1,"height":1,"pixels":""}]})";
    // The byte 0xFF can occur nowhere in UTF-8; here it lands inside the "name" key. The syntax
    // case is a complete document followed by a comma. Problems are compared by their beginning,
    // since a position may follow.
    const Case cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"invalid UTF-8", std::string(library_text).insert(30, "\xff"), "the file is not valid UTF-8"},
        {"syntax error", std::string(library_text) + ",", "trailing characters"},
        {"one bad record", bad_record, "invalid value: integer `-1`, expected u32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass needs its own time. With an unchanged clock the earlier copy would already
        // hold the name, and the load would add a number that aside() does not expect.
        ++fixed.clock;
        write_text(path, c.content);
        const StoreLoad load = load_store(path, ports);
        ASSERT_EQ(load.status, StoreLoadStatus::moved_aside);
        EXPECT_THAT(load.problem, StartsWith(c.problem));
        EXPECT_EQ(load.moved_to, aside(fixed.clock));
        EXPECT_EQ(load.store.data, StoreData{});
        // Once the file has been moved away, its path is free, so saving the defaults there is
        // allowed.
        EXPECT_FALSE(load.store.overwrite_refused);
        const auto warning = store_load_warning(load);
        ASSERT_TRUE(warning);
        EXPECT_THAT(*warning, HasSubstr(load.moved_to));
        EXPECT_FALSE(*platform::exists(path));
        EXPECT_EQ(read_text(load.moved_to), c.content);

        // This save uses the Store from the load, as a running program would, and must create a
        // new file at the old path while the kept copy stays as it was.
        ASSERT_TRUE(save_store(load.store));
        EXPECT_EQ(read_text(load.moved_to), c.content);
        EXPECT_TRUE(read_store_json(read_text(path)));
    }
}

TEST_F(StoreFileTest, TheAsideNameIsUnique) {
    write_text(aside(), "an earlier copy");
    write_text(aside() + "-2", "another earlier copy");
    // A lone brace is unusable JSON, which forces the move. The plain name and "-2" are both
    // taken, so the search goes on to "-3" and replaces neither.
    write_text(path, "{");
    const StoreLoad load = load_store(path, ports);
    ASSERT_EQ(load.status, StoreLoadStatus::moved_aside);
    EXPECT_EQ(load.moved_to, aside() + "-3");
    EXPECT_EQ(read_text(aside()), "an earlier copy");
    EXPECT_EQ(read_text(aside() + "-2"), "another earlier copy");
    EXPECT_EQ(read_text(load.moved_to), "{");
}

TEST_F(StoreFileTest, AStoreThatCouldNotBeMovedIsNeverOverwritten) {
    write_text(path, library_text);
    // The third member holds the reason why overwriting is refused. While it is set, save_store
    // returns it as the error, word for word, and writes nothing.
    Store store{path, StoreData{}, "the store file could not be read"};
    auto saved = save_store(store);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "the store file could not be read");
    EXPECT_EQ(read_text(path), library_text);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"pexlor-store.json"});
}

#ifdef _WIN32
// Another program holds the file: one that shares it (a sync client, an
// editor) does not keep it from being read; one that shares nothing leaves
// it unreadable for now, and this run must leave it alone. (A locked range
// fails the same way on Windows; Wine does not enforce locks on reads.)
TEST_F(StoreFileTest, AStoreHeldByAnotherProgram) {
    // One way of holding the file open, with the load status it must lead to.
    struct Holder {
        const char* name;
        DWORD access, share;
        StoreLoadStatus status;
    };
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The share mode decides the outcome, not the access: holders that allow reading let the load
    // through, and a share mode of 0 makes it fail with in_use.
    const Holder holders[] = {
        {"shared for everything", GENERIC_READ | GENERIC_WRITE, kShareAll, StoreLoadStatus::loaded},
        {"shared for reading", GENERIC_READ, FILE_SHARE_READ, StoreLoadStatus::loaded},
        {"not shared", GENERIC_READ, 0, StoreLoadStatus::in_use},
        {"not shared, open for writing", GENERIC_WRITE, 0, StoreLoadStatus::in_use},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        write_text(path, library_text);
        const std::wstring wide_path = platform::native_path(path).wstring();
        HANDLE held = CreateFileW(wide_path.c_str(), holder.access, holder.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const StoreLoad load = load_store(path, ports);
        EXPECT_EQ(load.status, holder.status);
        if (holder.status == StoreLoadStatus::loaded) {
            EXPECT_EQ(load.store.data.profiles.size(), 1u);
            EXPECT_FALSE(store_load_warning(load));
        } else {
            EXPECT_FALSE(load.problem.empty());
            const auto warning = store_load_warning(load);
            ASSERT_TRUE(warning);
            EXPECT_THAT(*warning, HasSubstr("in use by another program"));
            // The load could not see the stored profiles, so saving its data would replace them
            // with something that lacks them.
            EXPECT_FALSE(save_store(load.store));
        }
        // The handle has to be closed before the text is read back and before the next pass
        // rewrites the file, as a holder that shares nothing would block both.
        CloseHandle(held);
        if (holder.status != StoreLoadStatus::loaded) {
            // The lock is gone by now, so this failure can only come from the refusal kept in the
            // Store.
            EXPECT_FALSE(save_store(load.store));  // still refused later in the run
        }
        EXPECT_EQ(read_text(path), library_text);
        EXPECT_EQ(folder_names(), std::vector<std::string>{"pexlor-store.json"});
    }
}
#endif

TEST_F(StoreFileTest, SaveCreatesTheFolderAndWritesThePrettyText) {
    // The path mixes both separators and names two folders that do not exist yet; the save has to
    // create both.
    Store store{scratch.file("a\\b/pexlor-store.json"), StoreData{}, std::nullopt};
    store.data.defaultsVersion = 2;
    ASSERT_TRUE(save_store(store));
    const std::string text = read_text(store.path);
    EXPECT_EQ(text, *write_store_json(store.data));
    // Comparing with write_store_json alone would also pass for compact text, so this pins the
    // line breaks and the two-space indent.
    EXPECT_THAT(text, StartsWith("{\n  \"profiles\": [],"));
    EXPECT_EQ(load_store(store.path, ports).store.data, store.data);
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::native_path(parent_path(store.path)))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(StoreFileTest, SaveWithABareFileNameWritesIntoTheWorkingFolder) {
    // The working folder belongs to the whole process. It is put back before the assertion,
    // because a failing ASSERT_TRUE returns at once and would leave later tests running in the
    // scratch folder.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    const Store store{"pexlor-store.json", StoreData{}, std::nullopt};
    auto saved = save_store(store);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(saved) << saved.error();
    // Reading through the fixture's path shows that the bare name ended up in the folder that was
    // current during the save.
    EXPECT_TRUE(read_store_json(read_text(path)));
}

TEST_F(StoreFileTest, AFailedWriteLeavesTheOldFileIntact) {
    write_text(path, library_text);
    // The temporary sibling cannot be created: a folder holds its name.
    ASSERT_TRUE(platform::create_folders(path + ".tmp"));
    // The data is empty on purpose: had the save gone through, the profile in the old text would
    // be gone.
    Store store{path, StoreData{}, std::nullopt};
    EXPECT_FALSE(save_store(store));
    EXPECT_EQ(read_text(path), library_text);
}

TEST_F(StoreFileTest, AConversionFailureWritesNothing) {
    write_text(path, library_text);
    Store store{path, StoreData{}, std::nullopt};
    Profile bad;
    bad.name = "\xc3";  // cut UTF-8
    store.data.profiles.push_back(bad);
    auto saved = save_store(store);
    ASSERT_FALSE(saved);
    EXPECT_THAT(saved.error(), HasSubstr("not valid UTF-8"));
    EXPECT_EQ(read_text(path), library_text);
    // The exact listing also shows that no ".tmp" file is left behind by the failed conversion.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"pexlor-store.json"});
}

TEST_F(StoreFileTest, SaveNamesTheNumbersItReplacedByTheirDefaults) {
    Store store{path, StoreData{}, std::nullopt};
    Bind bind = default_bind();
    bind.id = "b";
    // Both binds have the same id and only the second is damaged, so the reported paths must come
    // from the position in the list.
    store.data.binds = {bind, bind};
    store.data.binds[1].scale = std::numeric_limits<double>::quiet_NaN();
    store.data.binds[1].durationMs = -std::numeric_limits<double>::infinity();
    auto clean = save_store(Store{path, StoreData{}, std::nullopt});
    ASSERT_TRUE(clean) << clean.error();
    EXPECT_EQ(store_save_warning(*clean), std::nullopt);

    auto saved = save_store(store);
    ASSERT_TRUE(saved) << saved.error();
    // A number that is not finite does not fail the save, as JSON has no form for it; it is
    // replaced and its path is reported.
    EXPECT_EQ(saved->substituted_paths, (std::vector<std::string>{"binds[1].scale", "binds[1].durationMs"}));
    EXPECT_EQ(store_save_warning(*saved),
              "numbers that are not finite were saved as their defaults: binds[1].scale, binds[1].durationMs");
    // The NaN comes back as 0.0, so the substitute is really in the file and not only in the
    // report.
    EXPECT_EQ(load_store(path, ports).store.data.binds.at(1).scale, 0.0);
}

TEST_F(StoreFileTest, SaveReplacesAnExistingStore) {
    write_text(path, library_text);
    StoreLoad load = load_store(path, ports);
    ASSERT_EQ(load.status, StoreLoadStatus::loaded);
    load.store.data.profiles.edit()[0].name = "Renamed";
    ASSERT_TRUE(save_store(load.store));
    EXPECT_EQ(load_store(path, ports).store.data.profiles.at(0).name, "Renamed");
}

// A file large enough that the load lets go of its pages behind the reader
// while it reads: every text still arrives whole, the last one too.
TEST_F(StoreFileTest, ALargeStoreReadsBackWhole) {
    // Six texts of 3 MiB each make a file of more than 18 MiB. Each profile repeats a letter of
    // its own, so a text that is mixed up with another one cannot compare equal.
    StoreData data;
    for (int i = 0; i < 6; ++i) {
        Profile profile;
        profile.id = "p" + std::to_string(i);
        profile.width = profile.height = 1;
        // The text does not fit a 1 by 1 picture, yet the load accepts it: pixel length is not
        // checked against the size here.
        profile.pixels = std::string(std::size_t{3} << 20, static_cast<char>('A' + i));
        // A different last character makes a lost or shifted ending visible.
        profile.pixels.back() = '=';
        data.profiles.push_back(std::move(profile));
    }
    data.defaultsVersion = 2;
    Store store{path, data, std::nullopt};
    ASSERT_TRUE(save_store(store));
    const StoreLoad load = load_store(path, ports);
    ASSERT_EQ(load.status, StoreLoadStatus::loaded) << load.problem;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both stores on a mismatch.
    EXPECT_TRUE(load.store.data == data);
}

}  // namespace
}  // namespace store_file_test
}  // namespace pexlor::core
