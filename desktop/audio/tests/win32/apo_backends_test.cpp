// The Win32 Equalizer APO ports under Wine, where Equalizer APO is not installed.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "core/tests/store_test_support.hpp"
#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/audio/playback_devices.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/commands/equalizer_commands.hpp"

namespace pexlor::desktop::audio {
namespace apo_backends_test {
namespace {

constexpr auto kTestKey = L"Software\\PexlorApoBackendTest";

// Creates a registry key for one test and deletes it with its values afterwards, closing the
// handle first. RegDeleteKeyW refuses a key that has subkeys, so a test must put nothing but
// values in it.
class TestKey {
public:
    TestKey() { RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr); }
    ~TestKey() {
        RegCloseKey(key_);
        RegDeleteKeyW(HKEY_CURRENT_USER, kTestKey);
    }
    // The data must bring its own terminating NULs: the size written is exactly the view's length
    // in bytes. A view made from a plain literal would end before the first NUL.
    void set(const wchar_t* name, DWORD type, std::wstring_view data_with_nuls) {
        RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(data_with_nuls.data()),
                       static_cast<DWORD>(data_with_nuls.size() * sizeof(wchar_t)));
    }

private:
    HKEY key_ = nullptr;
};

TEST(ApoWin32Registry, TextValuesOfEveryKind) {
    TestKey key;
    const std::wstring long_text(1500, L'p');  // 3000 bytes and its NUL: past the first 2048
    // The explicit lengths count the embedded NULs: C:\Apo has 6 characters and 1 NUL. The
    // multi-string value has 9: two words of 3, a NUL after each, and one more to end the list.
    key.set(L"sz", REG_SZ, std::wstring(L"C:\\Apo\0", 7));
    key.set(L"expand", REG_EXPAND_SZ, std::wstring(L"%ProgramFiles%\\EqualizerAPO\0", 28));
    key.set(L"multi", REG_MULTI_SZ, std::wstring(L"one\0two\0\0", 9));
    key.set(L"long", REG_SZ, long_text + L'\0');
    auto ports = system_apo_ports();
    auto opened = ports.registry->open_key_read(RegistryRoot::current_user, "Software\\PexlorApoBackendTest");
    ASSERT_TRUE(opened);
    auto& open = **opened;
    // Turns a failure to read or to convert into text, so one comparison can check either a value
    // or its error code. A missing value gives 2, the Windows code for a file that was not found.
    const auto text = [&](std::u16string_view name) {
        auto raw = read_raw_value(open, name);
        if (!raw) return "<error " + std::to_string(raw.error()) + ">";
        auto converted = registry_text(*raw);
        return converted ? *converted : "<error " + std::to_string(converted.error()) + ">";
    };
    EXPECT_EQ(text(u"sz"), "C:\\Apo");
    // The variable comes back as stored, because expanding it is a separate step.
    EXPECT_EQ(text(u"expand"), "%ProgramFiles%\\EqualizerAPO");
    EXPECT_EQ(text(u"multi"), "one\ntwo");
    EXPECT_EQ(text(u"long"), std::string(1500, 'p'));
    EXPECT_EQ(text(u"absent"), "<error 2>");
    EXPECT_FALSE(ports.registry->open_key_read(RegistryRoot::current_user, "Software\\PexlorNoSuchKey"));
}

TEST(ApoWin32Environment, BlockInOrderWithOurVariable) {
    SetEnvironmentVariableW(L"PexlorApoTest", L"C:\\here");
    // The variable must be set before the block is taken, as the block is a copy of the
    // environment at this moment.
    const auto block = system_apo_ports().environment->environment_block();
    const auto found = std::ranges::find(block, std::u16string(u"PexlorApoTest"),
                                         &std::pair<std::u16string, std::u16string>::first);
    ASSERT_NE(found, block.end());
    EXPECT_EQ(found->second, u"C:\\here");
    EXPECT_EQ(expand_env_vars("%PexlorApoTest%\\x", block), "C:\\here\\x");
}

TEST(ApoWin32Detection, NotInstalledUnderWine) {
    const auto status = detect_apo(system_apo_ports());
    EXPECT_FALSE(status.installPath);
    EXPECT_FALSE(status.installed);
    EXPECT_EQ(status.error, "Equalizer APO was not found on this PC.");
}

TEST(ApoWin32Files, AtomicWriteOverAnExistingFile) {
    core::testing::ScratchFolder folder;
    auto files = system_apo_files();
    const auto target = join_path(folder.text(), "config.txt");
    ASSERT_TRUE(files->write(target, "old\r\n"));
    // The write must replace the old contents whole and leave no temporary file beside the target,
    // which the folder listing confirms by finding config.txt alone.
    ASSERT_TRUE(write_atomic(*files, target, "new\n"));
    EXPECT_EQ(*files->read(target), "new\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"config.txt"}));
    EXPECT_TRUE(files->read(join_path(folder.text(), "missing.txt")).error().not_found);
    EXPECT_EQ(files->kind(folder.text(), true), PathKind::folder);
    EXPECT_EQ(files->kind(target, false), PathKind::file);
    EXPECT_EQ(files->kind(join_path(folder.text(), "missing"), true), PathKind::none);
}

TEST(ApoWin32Shell, ProgramFilesAndFinalPaths) {
    const auto ports = system_apo_ports();
    const auto folders = ports.shell->program_files_folders();
    ASSERT_FALSE(folders.empty());
    std::cout << "program files:";
    for (const auto& folder : folders) std::cout << " [" << folder << "]";
    std::cout << '\n';

    // The same file name is written inside and outside Program Files, so the location alone
    // decides the answer. The test needs write access to the first folder listed.
    const auto inside_folder = join_path(folders[0], "PexlorApoBackendTest");
    CreateDirectoryW(core::platform::native_path(inside_folder).c_str(), nullptr);
    const auto inside = join_path(inside_folder, "Configurator.exe");
    ASSERT_TRUE(ports.files->write(inside, "exe"));
    core::testing::ScratchFolder scratch;
    const auto outside = join_path(scratch.text(), "Configurator.exe");
    ASSERT_TRUE(ports.files->write(outside, "exe"));
    std::cout << "final path: " << ports.files->final_path(inside).value_or("<none>") << '\n';
    EXPECT_TRUE(in_protected_folder(ports, inside));
    EXPECT_FALSE(in_protected_folder(ports, outside));
    // A path under Program Files counts as protected only if the file exists, so this check runs
    // while the folder is still there and just the file is missing.
    EXPECT_FALSE(in_protected_folder(ports, join_path(inside_folder, "Missing.exe")));
    (void)ports.files->remove(inside);
    // RemoveDirectoryW deletes only an empty folder, which is why the file goes first.
    RemoveDirectoryW(core::platform::native_path(inside_folder).c_str());

    const auto opened = shell_open(*ports.shell, "open", "C:\\PexlorNoSuchFolder\\x");
    std::cout << "shell_open on a missing path: " << (opened ? "success" : opened.error()) << '\n';
    EXPECT_FALSE(opened);
}

TEST(ApoWin32Devices, WhatWineLists) {
    // The result depends on the machine's audio setup, so the devices or the error are printed to
    // the log and either outcome passes. An error must still begin with the words shared by the
    // messages of the failed steps.
    const auto devices = list_playback_devices(system_apo_ports());
    if (!devices) {
        std::cout << "device list failed: " << devices.error() << '\n';
    } else {
        std::cout << devices->size() << " playback devices\n";
        for (const auto& device : *devices) std::cout << playback_device_json(device).dump() << '\n';
    }
    // Whatever Wine has, the list either comes or says which step failed.
    EXPECT_TRUE(devices || devices.error().starts_with("could not "));
}

}  // namespace
}  // namespace apo_backends_test
}  // namespace pexlor::desktop::audio
