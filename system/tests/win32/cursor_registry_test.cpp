// The pointer's registry steps and one whole apply and restore against the
// real cursor key of the current user (under Wine: the test prefix's). The
// values found are put back after each test; ctest runs this suite alone
// (RESOURCE_LOCK cursor_registry).
#include "system/cursor/cursor_registry.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "core/cursor/cursor_file.hpp"
#include "core/store/data_paths.hpp"
#include "core/store/platform_files.hpp"
#include "core/tests/store_test_support.hpp"
#include "system/cursor/cursor_service.hpp"
#include "system/cursor/system_cursor.hpp"

namespace pexlor::system {
namespace cursor_registry_test {
namespace {

// Raw bytes and not text, so that a value of any registry type can be put back exactly as it was.
struct SavedValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Keeps the cursor key open for the whole test. SetUp saves the two values that the tests change
// and TearDown puts them back, so a test may overwrite or delete them freely.
class CursorKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Cursors", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        arrow_ = save(L"Arrow");
        base_size_ = save(L"CursorBaseSize");
    }
    void TearDown() override {
        put_back(L"Arrow", arrow_);
        put_back(L"CursorBaseSize", base_size_);
        RegCloseKey(key_);
    }

    void set_raw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    void set_text(const wchar_t* name, DWORD type, std::wstring_view text) {
        // The size is in bytes and includes the NUL: "48" takes (2 + 1) * 2 = 6. The byte after
        // the view is read as well, so `text` must come from a string that ends with a NUL, as the
        // literals here do.
        set_raw(name, type, text.data(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }
    void remove(const wchar_t* name) { RegDeleteValueW(key_, name); }
    std::optional<SavedValue> save(const wchar_t* name) {
        DWORD type = 0, size = 0;
        // The first call asks for the size, the second fills a buffer of that size. An empty
        // result means that the value does not exist or cannot be read.
        if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        SavedValue value{type, std::vector<BYTE>(size)};
        if (RegQueryValueExW(key_, name, nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        value.data.resize(size);
        return value;
    }
    void put_back(const wchar_t* name, const std::optional<SavedValue>& value) {
        // The value was absent before the test, so putting it back means deleting it.
        if (!value) {
            remove(name);
            return;
        }
        RegSetValueExW(key_, name, 0, value->type, value->data.data(), DWORD(value->data.size()));
    }

    std::shared_ptr<CursorSystem> system = windows_cursor_system();
    HKEY key_ = nullptr;
    std::optional<SavedValue> arrow_, base_size_;
};

TEST_F(CursorKeyTest, ReadsTheStringTypesAndRefusesOthers) {
    set_text(L"Arrow", REG_SZ, L"C:\\Windows\\Cursors\\arrow.cur");
    auto read = read_arrow_value(*system);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, (ArrowValue{"C:\\Windows\\Cursors\\arrow.cur", kRegSz}));

    // The variable comes back unexpanded and with its type, since a later restore has to write the
    // same text again.
    set_text(L"Arrow", REG_EXPAND_SZ, L"%SystemRoot%\\cursors\\aero_arrow.cur");
    read = read_arrow_value(*system);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, (ArrowValue{"%SystemRoot%\\cursors\\aero_arrow.cur", kRegExpandSz}));

    // sizeof covers both NULs, 11 characters or 22 bytes, so the part after the first NUL is
    // really stored; the reader has to stop at that first NUL.
    const wchar_t embedded[] = L"a.cur\0more";
    set_raw(L"Arrow", REG_SZ, embedded, sizeof(embedded));
    read = read_arrow_value(*system);
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->text, "a.cur");

    const DWORD number = 7;
    set_raw(L"Arrow", REG_DWORD, &number, sizeof(number));
    read = read_arrow_value(*system);
    ASSERT_FALSE(read);
    // The 4 in the message is the number of REG_DWORD.
    EXPECT_EQ(read.error(), "the cursor value has an unexpected registry type (4)");

    remove(L"Arrow");
    // An absent value is no error: the outer result succeeds and the optional inside it is empty.
    read = read_arrow_value(*system);
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

TEST_F(CursorKeyTest, WritesAndPutsBackIgnoringTheCaseOfTheAppliedPath) {
    ASSERT_TRUE(write_arrow_value(*system, "C:\\Data\\pexlor\\cursors\\active-00ab.cur", kRegSz));
    auto saved = save(L"Arrow");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type, DWORD(REG_SZ));
    EXPECT_EQ(saved->data.size(), (std::wstring_view(L"C:\\Data\\pexlor\\cursors\\active-00ab.cur").size() + 1) * 2)
        << "the NUL is counted";

    // A restore first compares the current value with appliedPath and writes the original only if
    // they match. The two paths differ here in case alone, which has to count as a match.
    CursorBackup backup{.originalExists = true,
                        .originalType = kRegSz,
                        .originalValue = "C:\\mine.cur",
                        .appliedPath = "c:\\data\\PEXLOR\\cursors\\active-00AB.cur"};
    ASSERT_TRUE(restore_arrow_value(*system, backup));
    EXPECT_EQ((*read_arrow_value(*system))->text, "C:\\mine.cur");

    // The current value is C:\mine.cur and not the applied path, so somebody has chosen another
    // pointer since. The restore succeeds without touching it.
    ASSERT_TRUE(restore_arrow_value(*system, CursorBackup{.originalExists = false, .appliedPath = "C:\\other.cur"}));
    EXPECT_EQ((*read_arrow_value(*system))->text, "C:\\mine.cur") << "another pointer is left alone";

    // Now the path matches apart from its case, and as there was no original, the value is
    // removed.
    ASSERT_TRUE(restore_arrow_value(*system, CursorBackup{.originalExists = false, .appliedPath = "C:\\MINE.CUR"}));
    EXPECT_FALSE(*read_arrow_value(*system)) << "an absent original is deleted again";
    EXPECT_TRUE(write_arrow_value(*system, std::nullopt, kRegSz)) << "deleting an absent value";
}

TEST_F(CursorKeyTest, ExpandsTheVariablesOfAnExpandableValue) {
    wchar_t root[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH), 0u);
    const std::wstring wide_root(root);
    const std::string system_root(wide_root.begin(), wide_root.end());  // ASCII under Wine and Windows
    // Set for this process alone and removed at the end. The letter outside ASCII also checks the
    // conversion from the wide string.
    ASSERT_EQ(SetEnvironmentVariableW(L"PEXLOR_TEST_FOLDER", L"D:\\Zeiger \u00e4"), TRUE);
    struct Case {
        const char* text;
        std::string expanded;
    };
    // An unknown variable is no error; its text stays in place, percent signs included.
    const Case cases[] = {
        {"%SystemRoot%\\Cursors\\a.cur", system_root + "\\Cursors\\a.cur"},
        {"%PEXLOR_TEST_FOLDER%\\b.cur", "D:\\Zeiger \u00e4\\b.cur"},
        {"%PEXLOR_NO_SUCH_VARIABLE%\\c.cur", "%PEXLOR_NO_SUCH_VARIABLE%\\c.cur"},
        {"C:\\plain.cur", "C:\\plain.cur"},
    };
    for (const auto& c : cases) {
        const auto expanded = system->expand_environment_strings(c.text);
        ASSERT_TRUE(expanded) << c.text << ": " << expanded.error();
        EXPECT_EQ(*expanded, c.expanded) << c.text;
    }
    SetEnvironmentVariableW(L"PEXLOR_TEST_FOLDER", nullptr);
}

TEST_F(CursorKeyTest, TheBaseSizeCountsOnlyAsADword) {
    remove(L"CursorBaseSize");
    // 32 is the size used when the value is missing.
    EXPECT_EQ(read_cursor_metrics(*system).baseSize, 32u);
    const DWORD size = 48;
    set_raw(L"CursorBaseSize", REG_DWORD, &size, sizeof(size));
    EXPECT_EQ(read_cursor_metrics(*system).baseSize, 48u);
    set_text(L"CursorBaseSize", REG_SZ, L"48");
    // The text "48" is not converted to a number: a value of the wrong type counts as missing and
    // gives 32 again.
    EXPECT_EQ(read_cursor_metrics(*system).baseSize, 32u);

    const auto metrics = read_cursor_metrics(*system);
    // These sizes depend on the display of the machine, so just lower bounds can be checked; the
    // real numbers are printed for the log.
    EXPECT_GE(metrics.windowsSize, 16u);
    EXPECT_GE(metrics.renderSize, 128u);
    std::printf("metrics here: dpi %u, windows size %u, render size %u, animated %u\n", metrics.dpi,
                metrics.windowsSize, metrics.renderSize, metrics.animatedRenderSize);
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(CursorKeyTest, AWholeApplyAndRestore) {
    // 32 * 32 pixels of 4 bytes, all 0xFF: opaque white, which looks the same in every channel
    // order.
    const std::vector<std::uint8_t> white(32 * 32 * 4, 0xFF);
    // The first round starts without an Arrow value, the second with a value of the user's own, as
    // the restore has to delete in one case and write back in the other.
    for (const bool users_value : {false, true}) {
        // Folder, ports and service are new in each round, so the second cannot find a backup or
        // pointer file of the first.
        core::testing::ScratchFolder folder;
        core::testing::FixedPorts fixed;
        fixed.appdata = folder.text();
        CursorService service(system, fixed.ports());
        std::optional<std::string> before;
        if (users_value) {
            // The user's own pointer file, named through a variable as Windows' schemes name theirs.
            const std::vector<core::CursorFileImage> images{{white, 0, 0, 32, 32}};
            const auto file = core::write_cursor_file(images);
            ASSERT_TRUE(file) << file.error();
            core::testing::write_text(folder.file("mine.cur"), std::string(file->begin(), file->end()));
            ASSERT_EQ(SetEnvironmentVariableW(L"PEXLOR_TEST_CURSORS", folder.path().wstring().c_str()), TRUE);
            set_text(L"Arrow", REG_EXPAND_SZ, L"%PEXLOR_TEST_CURSORS%\\mine.cur");
            // The unexpanded text, because the restore must bring back the variable and not the
            // folder it stood for.
            before = "%PEXLOR_TEST_CURSORS%\\mine.cur";
        } else {
            remove(L"Arrow");
        }
        const char* label = users_value ? "with the user's value" : "without a value";

        const auto applied = service.apply_custom_cursor(
            {.frames = {white}, .delays = {0}, .hotspot_x = 16, .hotspot_y = 16, .width = 32, .height = 32});
        ASSERT_TRUE(applied) << label << ": " << applied.error();
        EXPECT_TRUE(service.custom_cursor_active());
        // Read while the pointer is applied: the backup says what to put back, where the applied
        // file lies and which mode was used.
        const auto backup = read_cursor_backup(fixed.ports());
        ASSERT_TRUE(backup && *backup);
        // Both paths are worked out before the restore, which deletes the backup that names the
        // applied file; they are needed again to check that the files are gone.
        const auto applied_file = core::platform::native_path((*backup)->appliedPath);
        const auto backup_file = core::platform::native_path(core::active_cursor_path(fixed.ports()));
        EXPECT_TRUE(std::filesystem::exists(applied_file));
        // Reads the registry anew at each call, so the same lambda serves before and after the
        // restore. A missing value and a failed read both give an empty result.
        const auto arrow_text = [&]() -> std::optional<std::string> {
            const auto read = read_arrow_value(*system);
            return read && *read ? std::optional((*read)->text) : std::nullopt;
        };
        if (under_wine()) {
            // SPI_SETCURSORS fails under Wine: the session fallback, with the registry the user's again.
            EXPECT_EQ((*backup)->mode, CursorMode::Static) << label;
            EXPECT_EQ(arrow_text(), before) << label;
        } else {
            EXPECT_EQ((*backup)->mode, CursorMode::Scheme) << label;
            EXPECT_EQ(arrow_text(), (*backup)->appliedPath) << label;
        }

        // Under Wine the reload fails here too: the user's file, or without
        // one the system's standard arrow, ends the session pointer.
        const auto restored = service.restore_system_cursor();
        ASSERT_TRUE(restored) << label << ": " << restored.error();
        // Compares the bool inside the result: a restore that succeeds but reports false would
        // fail here, though it passes the check above.
        EXPECT_EQ(restored, true) << label;
        EXPECT_FALSE(service.custom_cursor_active()) << label;
        EXPECT_EQ(arrow_text(), before) << label;
        EXPECT_FALSE(std::filesystem::exists(applied_file)) << label;
        EXPECT_FALSE(std::filesystem::exists(backup_file)) << label;
    }
    // Removed after both rounds, so that no later test in this process sees a variable that names
    // a scratch folder.
    SetEnvironmentVariableW(L"PEXLOR_TEST_CURSORS", nullptr);
}

}  // namespace
}  // namespace cursor_registry_test
}  // namespace pexlor::system
