// Start with Windows against the prefix's real HKCU Run key; the value found
// before the test is put back afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "system/autostart/autostart.hpp"

namespace pexlor::system {
namespace autostart_registry_test {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct RunValue {
    DWORD type = 0;
    std::wstring data;  // as stored, its NUL included
};

std::optional<RunValue> read_run_value() {
    DWORD type = 0, bytes = 0;
    // Without a buffer this just asks for the type and size. RRF_NOEXPAND leaves the variables of
    // an expandable value as they are, so that it can be put back unchanged.
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Pexlor", RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RunValue value{type, std::wstring(bytes / sizeof(wchar_t), L'\0')};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    // Reads the bytes as they are stored. RegGetValueW would add a missing NUL at the end, and the
    // tests could then not tell whether one was written.
    RegQueryValueExW(key, L"Pexlor", nullptr, &type, reinterpret_cast<BYTE*>(value.data.data()), &bytes);
    RegCloseKey(key);
    // Cuts the buffer to the size that was really read, which can be less than the size announced
    // before.
    value.data.resize(bytes / sizeof(wchar_t));
    return value;
}

class RunKeyTest : public ::testing::Test {
protected:
    void SetUp() override { before = read_run_value(); }
    void TearDown() override {
        HKEY key = nullptr;
        // Creates the key if it is missing and opens it otherwise, so the value can be put back in
        // both cases.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (before) {
            RegSetValueExW(key, L"Pexlor", 0, before->type, reinterpret_cast<const BYTE*>(before->data.data()),
                           static_cast<DWORD>(before->data.size() * sizeof(wchar_t)));
        } else {
            // No value was there before the test, so whatever it left behind is removed; when
            // nothing is left the call fails without effect.
            RegDeleteValueW(key, L"Pexlor");
        }
        RegCloseKey(key);
    }
    std::optional<RunValue> before;
};

TEST_F(RunKeyTest, EnableTwiceWritesTheQuotedProgramPathAndDisableTwiceRemovesIt) {
    auto ports = system_autostart_ports();
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    ASSERT_GT(length, 0u);
    // The NUL is added as a single character, because one written inside a literal would end the
    // string when it is converted to std::wstring.
    const std::wstring expected = L"\"" + std::wstring(path, length) + L"\"" + L'\0';
    // The second round finds the value already there and has to leave the same one.
    for (int i = 0; i < 2; ++i) {
        const auto enabled = set_autostart_with(*ports, true);
        ASSERT_TRUE(enabled) << enabled.error();
        const auto value = read_run_value();
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, DWORD{REG_SZ});
        EXPECT_EQ(value->data, expected);
    }
    // The second round finds nothing to delete, which must count as success too.
    for (int i = 0; i < 2; ++i) {
        const auto disabled = set_autostart_with(*ports, false);
        ASSERT_TRUE(disabled) << disabled.error();
        EXPECT_FALSE(read_run_value());
    }
}

// The real Run key under a program path with a blank.
class PathWithBlank final : public AutostartPorts {
public:
    // Just the path is replaced. Without quotes Windows could take the blank as the end of the
    // program name and try C:\Program first.
    std::expected<std::u16string, std::string> program_path() override {
        return u"C:\\Program Files\\Pexlor Test\\pexlor.exe";
    }
    std::expected<std::unique_ptr<RunKey>, std::int32_t> open_run_key() override {
        // The ports object is a temporary that is gone after this statement; the returned key has
        // to work without it.
        return system_autostart_ports()->open_run_key();
    }
};

TEST_F(RunKeyTest, PathWithABlankIsStoredInQuotes) {
    PathWithBlank ports;
    ASSERT_TRUE(set_autostart_with(ports, true));
    const auto value = read_run_value();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, DWORD{REG_SZ});
    EXPECT_EQ(value->data, std::wstring(L"\"C:\\Program Files\\Pexlor Test\\pexlor.exe\"") + L'\0');
}

}  // namespace
}  // namespace autostart_registry_test
}  // namespace pexlor::system
