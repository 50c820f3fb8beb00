// The registry steps of the pointer over a fake key, the managed-file rules
// and names, and the pointer metrics.
#include <gtest/gtest.h>

#include "core/store/data_paths.hpp"
#include "core/tests/store_test_support.hpp"
#include "system/common/system_error.hpp"
#include "system/cursor/cursor_files.hpp"
#include "system/cursor/cursor_metrics.hpp"
#include "system/cursor/cursor_registry.hpp"
#include "system/tests/fake_cursor_system.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::system {
namespace cursor_primitives_test {
namespace {

using testing::FakeCursorSystem;
using testing::RegistryValue;
using testing::string_value;

// Writes each unit low byte first, as the registry stores UTF-16: u"x" becomes 78 00. No
// terminator is added, so a caller that wants a NUL in the data has to pass a view whose length
// includes it.
std::vector<std::uint8_t> utf16_units(std::u16string_view units) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : units) bytes.push_back(std::uint8_t(unit)), bytes.push_back(std::uint8_t(unit >> 8));
    return bytes;
}

// Text ends at the first NUL or at the end of the data, whichever comes first, so a missing
// terminator is accepted. Empty data reads as an empty string, which is a present value and not an
// absent one. A lone surrogate becomes U+FFFD (EF BF BD) and a valid pair becomes one four-byte
// UTF-8 sequence.
TEST(ReadArrowValue, ReadsTheStringTypesToTheFirstNul) {
    // The embedded NUL row gives its length, 5 + 1 + 4 = 10 units, because a view made from the
    // bare literal would stop at the NUL. The surrogate literals are split because a hex escape
    // takes in every hex digit that follows, and b is one.
    const struct {
        const char* name;
        RegistryValue value;
        ArrowValue expected;
    } cases[] = {
        {"REG_SZ", string_value("C:\\Windows\\Cursors\\arrow.cur"), {"C:\\Windows\\Cursors\\arrow.cur", kRegSz}},
        {"REG_EXPAND_SZ",
         string_value("%SystemRoot%\\cursors\\aero_arrow.cur", kRegExpandSz),
         {"%SystemRoot%\\cursors\\aero_arrow.cur", kRegExpandSz}},
        {"empty", {kRegSz, {}}, {"", kRegSz}},
        {"embedded NUL", {kRegSz, utf16_units(std::u16string_view(u"a.cur\0more", 10))}, {"a.cur", kRegSz}},
        {"no terminator", {kRegSz, utf16_units(u"x.ani")}, {"x.ani", kRegSz}},
        {"unpaired surrogate",
         {kRegSz, utf16_units(u"a\xD800"
                              u"b")},
         {"a\xEF\xBF\xBD"
          "b",
          kRegSz}},
        {"pair", {kRegSz, utf16_units(u"\xD83D\xDE00")}, {"\xF0\x9F\x98\x80", kRegSz}},
    };
    for (const auto& c : cases) {
        FakeCursorSystem system;
        system.values[u"Arrow"] = c.value;
        const auto read = read_arrow_value(system);
        // The result has two layers: the outer one says whether the read worked, the inner one
        // whether the value exists. Both must hold before the double dereference below.
        ASSERT_TRUE(read && *read) << c.name;
        EXPECT_EQ(**read, c.expected) << c.name;
    }
}

// The number in parentheses is a Windows error code where a call failed, but the registry type
// where the type was refused: 4 is REG_DWORD.
TEST(ReadArrowValue, FailuresNameTheStepAndTheCode) {
    const struct {
        const char* name;
        std::function<void(FakeCursorSystem&)> arrange;
        std::string message;
    } cases[] = {
        {"key", [](auto& s) { s.open_failure = 5; }, "could not open the Windows cursor registry key (5)"},
        {"DWORD",
         [](auto& s) {
             // Replaces the valid string the loop has stored, so the key opens and the read works,
             // and the type alone is at fault.
             s.values[u"Arrow"] = {kRegDword, {1, 0, 0, 0}};
         },
         "the cursor value has an unexpected registry type (4)"},
        {"read", [](auto& s) { s.read_failure = 1359; }, "could not read the cursor value (1359)"},
        {"growing", [](auto& s) { s.growing_reads = 3; },
         "the cursor registry value kept changing while it was being read"},
    };
    for (const auto& c : cases) {
        FakeCursorSystem system;
        // Every case starts from a readable value, so the error can come from nothing but what
        // arrange changes.
        system.values[u"Arrow"] = string_value("a.cur");
        c.arrange(system);
        const auto read = read_arrow_value(system);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.message) << c.name;
    }
}

// A missing value is a successful read of nothing, which lets callers tell it from a registry
// error. Two growing reads are still followed by a good one, while the three in the table above
// exhaust the retries.
TEST(ReadArrowValue, AbsentIsNothingAndAValueThatGrewTwiceIsStillRead) {
    FakeCursorSystem system;
    const auto absent = read_arrow_value(system);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
    system.values[u"Arrow"] = string_value("grown.cur");
    system.growing_reads = 2;
    const auto read = read_arrow_value(system);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->text, "grown.cur");
}

TEST(WriteArrowValue, WritesWithTheNulAndDeletes) {
    FakeCursorSystem system;
    ASSERT_TRUE(write_arrow_value(system, "C:\\c\\active-1.cur", kRegExpandSz));
    EXPECT_EQ(system.values[u"Arrow"].type, kRegExpandSz);
    // The path has 17 units, and the view length of 18 takes in the NUL that must be stored with
    // it.
    EXPECT_EQ(system.values[u"Arrow"].data, utf16_units(std::u16string_view(u"C:\\c\\active-1.cur\0", 18)));
    ASSERT_TRUE(write_arrow_value(system, std::nullopt, kRegSz));
    EXPECT_FALSE(system.arrow());
    // Deleting is idempotent: the value is already gone after the delete above, and success is
    // still reported.
    EXPECT_TRUE(write_arrow_value(system, std::nullopt, kRegSz)) << "deleting an absent value";

    // The failures pile up on the same fake. The last write still has set_failure pending but
    // reports the open error, because the key is opened before anything is written.
    system.set_failure = 5;
    EXPECT_EQ(write_arrow_value(system, "x", kRegSz).error(), "could not write the cursor value (5)");
    system.delete_failure = 5;
    EXPECT_EQ(write_arrow_value(system, std::nullopt, kRegSz).error(), "could not delete the cursor value (5)");
    system.open_failure = 1;
    EXPECT_EQ(write_arrow_value(system, "x", kRegSz).error(), "could not open the Windows cursor registry key (1)");
}

// The current value is compared with appliedPath without regard to ASCII case, since Windows paths
// ignore it. With any other path, or with no value, the registry stays as it is and the call still
// succeeds, so a pointer chosen in the meantime survives. An original that did not exist is put
// back by deleting the value, and an original of type 7 is written back as REG_EXPAND_SZ.
TEST(RestoreArrowValue, PutsBackOnlyWhileArrowStillNamesTheAppliedFile) {
    const CursorBackup backup{.mode = CursorMode::Scheme,
                              .valueName = "Arrow",
                              .originalExists = true,
                              .originalType = kRegSz,
                              .originalValue = "C:\\mine.cur",
                              .appliedPath = "C:\\Data\\cursors\\active-00ab.cur"};
    const struct {
        const char* name;
        std::optional<std::string> current;
        CursorBackup backup;
        // An empty optional here means that Arrow must not exist afterwards, which differs from an
        // empty string.
        std::optional<std::string> after;
        std::optional<std::uint32_t> type_after;
    } cases[] = {
        {"same", backup.appliedPath, backup, "C:\\mine.cur", kRegSz},
        {"drive letter case", "c:\\data\\CURSORS\\active-00AB.cur", backup, "C:\\mine.cur", kRegSz},
        {"another character", "C:\\Data\\cursors\\active-00ac.cur", backup, "C:\\Data\\cursors\\active-00ac.cur",
         kRegExpandSz},
        {"absent now", std::nullopt, backup, std::nullopt, std::nullopt},
        {"was absent", backup.appliedPath, CursorBackup{.originalExists = false, .appliedPath = backup.appliedPath},
         std::nullopt, std::nullopt},
        {"odd type", backup.appliedPath,
         CursorBackup{
             .originalExists = true, .originalType = 7, .originalValue = "o", .appliedPath = backup.appliedPath},
         "o", kRegExpandSz},
    };
    for (const auto& c : cases) {
        FakeCursorSystem system;
        // The current value is stored as expandable while the main backup holds REG_SZ. The type
        // afterwards therefore shows whether the restore wrote: REG_SZ after a write,
        // REG_EXPAND_SZ where the value was left alone.
        if (c.current) system.values[u"Arrow"] = string_value(*c.current, kRegExpandSz);
        ASSERT_TRUE(restore_arrow_value(system, c.backup)) << c.name;
        EXPECT_EQ(system.arrow(), c.after) << c.name;
        EXPECT_EQ(system.arrow_type(), c.type_after) << c.name;
    }
}

// The name check is exact, so "arrow" does not pass for "Arrow". The applied path matches the
// current value here, which leaves the name as the one reason to skip. The call reports success
// with a warning, and the empty call list shows that the registry was not even opened.
TEST(RestoreArrowValue, AnotherValueNameNeverTouchesTheRegistry) {
    testing::LogCapture log("pexlor_overlay::cursor");
    FakeCursorSystem system;
    system.values[u"Arrow"] = string_value("C:\\x.cur");
    ASSERT_TRUE(restore_arrow_value(system, CursorBackup{.valueName = "arrow", .appliedPath = "C:\\x.cur"}));
    EXPECT_EQ(system.arrow(), "C:\\x.cur");
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(log.text(), "warning cursor backup targets an unsupported value arrow; leaving the registry alone\n");
}

TEST(PointerCalls, FailuresCarryTheSystemErrorText) {
    FakeCursorSystem system;
    system.reload_failure = 1439;
    EXPECT_EQ(reload_cursor_scheme(system).error(),
              "could not reload the Windows cursor scheme: " + win32_error_text(1439));
    // The flag selects the message: true means the file could not be loaded and names it, false
    // means the loaded cursor could not be set. The number is the Windows error in both.
    system.session_failure = CursorSystem::SessionCursorError{true, 2};
    EXPECT_EQ(set_session_cursor(system, "C:\\a.cur").error(), "could not load C:\\a.cur: " + win32_error_text(2));
    system.session_failure = CursorSystem::SessionCursorError{false, 5};
    EXPECT_EQ(set_session_cursor(system, "C:\\a.cur").error(),
              "could not set the session cursor: " + win32_error_text(5));
}

// ports is built from fixed before the constructor body runs, so it has to look up appdata when
// asked and not keep an early copy. The order of the two members matters for the same reason.
class ManagedFilesTest : public ::testing::Test {
protected:
    ManagedFilesTest() { fixed.appdata = "C:\\Users\\me\\AppData\\Roaming"; }
    core::testing::FixedPorts fixed;
    core::StorePorts ports = fixed.ports();
};

// This rule decides what may be deleted, so it is narrow. Forward and doubled separators are
// tolerated and the extension ignores case, but the folder and the "active-" prefix must match
// exactly. Subfolders, temporary files, other extensions, invalid UTF-8 and an embedded NUL are
// refused. The NUL row counts 14 characters: 8 for the backslash and prefix, the NUL, x and the
// extension.
TEST_F(ManagedFilesTest, OnlyActiveCursorFilesDirectlyInTheFolderAreManaged) {
    const std::string folder = core::cursors_dir(ports);
    const struct {
        std::string path;
        bool managed;
    } cases[] = {
        {folder + "\\active-00ab.CUR", true},
        {folder + "\\active-00ab.ani", true},
        {"C:/Users/me/AppData/Roaming/pexlor/cursors/active-1.cur", true},
        {"C:\\Users\\me\\AppData\\Roaming\\pexlor\\\\cursors\\active-1.cur", true},
        {folder + "\\active-00ab.cur.tmp", false},
        {folder + "\\active.json", false},
        {folder + "\\Active-00ab.cur", false},
        {folder + "\\sub\\active-00ab.cur", false},
        {"C:\\Users\\me\\AppData\\Roaming\\pexlor\\CURSORS\\active-00ab.cur", false},
        {"C:\\Other\\active-00ab.cur", false},
        {folder + "\\active-00ab.cu", false},
        {folder + "\\active-00ab.curs", false},
        {folder + "\\.cur", false},
        {folder + "\\active-\xFF.cur", false},
        {folder + std::string("\\active-\0x.cur", 14), false},
        {folder, false},
        {"active-00ab.cur", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_inside_cursor_folder(c.path, ports), c.managed) << c.path;
}

// The refusal gives the caller no result to check, so the warning is the sign that the path was
// turned down.
TEST_F(ManagedFilesTest, DeletingOutsideTheFolderIsRefused) {
    testing::LogCapture log("pexlor_overlay::cursor");
    delete_managed_cursor_file("C:\\Windows\\Cursors\\arrow.cur", ports);
    EXPECT_EQ(log.text(),
              "warning refusing to delete a cursor file outside the managed folder: "
              "C:\\Windows\\Cursors\\arrow.cur\n");
}

// The digests are literals, so a change to the hash, its key or the length prefix shows up here.
// Equal bytes give equal names, and empty input gets a name too.
TEST(ManagedFileName, IsTheLengthPrefixedSipHash13OfTheBytes) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(managed_cursor_file_name(abc, "cur"), "active-4aa3e4b34416e6c9.cur");
    EXPECT_EQ(managed_cursor_file_name({}, "ani"), "active-bd60acb658c79e45.ani");
}

// The base is scaled by dpi / 96, rounded, and raised to the system metric if that is larger: 35
// at 120 gives 43.75, so 44, but 48 when the metric is 48. Four times that size, held between 128
// and 256, is the fourth number: 44 gives 176, 72 gives 288 and so 256. The fifth is half the
// fourth. An absent or zero base counts as 32, 1000 is cut to 256, and a zero dpi counts as 96.
TEST(CursorMetrics, CombinesTheSizeSettingTheDpiAndTheSystemMetric) {
    const struct {
        std::optional<std::uint32_t> base;
        std::uint32_t dpi;
        std::int32_t metric;
        CursorMetrics expected;
    } cases[] = {
        {std::nullopt, 96, 32, {32, 96, 32, 128, 64}},
        {48, 144, 32, {48, 144, 72, 256, 128}},
        {35, 120, 32, {35, 120, 44, 176, 88}},
        {35, 120, 48, {35, 120, 48, 192, 96}},
        {0, 96, 0, {32, 96, 32, 128, 64}},
        {1000, 96, 0, {256, 96, 256, 256, 128}},
        {8, 96, 8, {8, 96, 16, 128, 64}},
        {32, 0, -5, {32, 96, 32, 128, 64}},
        {256, 4294967295u, 0, {256, 4294967295u, 256, 256, 128}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cursor_metrics_from(c.base, c.dpi, c.metric), c.expected)
            << c.base.value_or(0) << " at " << c.dpi << ", metric " << c.metric;
}

// Reading the setting cannot fail outward: a missing value, a wrong type, a DWORD of eight bytes
// or a key that does not open all give the default of 32.
TEST(CursorMetrics, OnlyADwordBaseSizeCounts) {
    const struct {
        const char* name;
        std::optional<RegistryValue> value;
        bool key_fails;
        std::uint32_t base;
    } cases[] = {
        {"absent", std::nullopt, false, 32},
        {"48", RegistryValue{kRegDword, {48, 0, 0, 0}}, false, 48},
        {"REG_SZ", string_value("48"), false, 32},
        {"too long", RegistryValue{kRegDword, {48, 0, 0, 0, 0, 0, 0, 0}}, false, 32},
        {"no key", RegistryValue{kRegDword, {48, 0, 0, 0}}, true, 32},
    };
    for (const auto& c : cases) {
        FakeCursorSystem system;
        if (c.value) system.values[u"CursorBaseSize"] = *c.value;
        // The value of 48 stays stored behind the failing key, so a result of 32 proves that the
        // failure was honoured.
        if (c.key_fails) system.open_failure = 5;
        system.dpi = 96;
        system.cursor_width = 0;
        EXPECT_EQ(read_cursor_metrics(system).baseSize, c.base) << c.name;
    }
}

}  // namespace
}  // namespace cursor_primitives_test
}  // namespace pexlor::system
