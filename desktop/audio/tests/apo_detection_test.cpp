/*
 * Runs detect_apo against a fake registry, environment and file port, while the folders themselves
 * are real ones inside a scratch directory. A test arranges registry values, folders and library
 * files, calls detect and compares the resulting ApoStatus. The later tests leave the fixture
 * aside and check the pieces directly: reading registry values as text, listing install candidates
 * and judging shell results.
 */
#include "desktop/audio/apo_detection.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/store_test_support.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/tests/support/fake_apo.hpp"

namespace pexlor::desktop::audio {
namespace apo_detection_test {
namespace {

using testing::FakeApo;
using testing::FileStep;
using testing::reg_sz;
namespace fs = std::filesystem;

// The two registry views of the same key. Detection opens the native one first, and the order of
// the opened list is part of what is tested.
constexpr auto kNative = "SOFTWARE\\EqualizerAPO";
constexpr auto kWow = "SOFTWARE\\WOW6432Node\\EqualizerAPO";

// Widens byte by byte, which is right for ASCII text only; a scratch path with other characters
// would come out wrong.
std::u16string u16(const std::string& text) { return {text.begin(), text.end()}; }

class ApoDetection : public ::testing::Test {
protected:
    core::testing::ScratchFolder scratch;
    FakeApo apo;
    // Must stay below scratch, since its initialiser calls folder, which uses that member. The
    // folder exists in every test but starts out empty.
    std::string install = folder("EqualizerAPO");

    std::string folder(const std::string& name) {
        fs::create_directories(scratch.path() / name);
        return join_path(scratch.text(), name);
    }
    // Writes through the fake file port, so the write is subject to the failures queued there. The
    // assertion leaves only this helper; the test itself runs on.
    void touch(const std::string& path) { ASSERT_TRUE(apo.files->write(path, "x")); }
    ApoStatus detect() { return detect_apo(apo.ports()); }
};

// The folder exists on disk, yet nothing points to it. Comparing the whole status also proves that
// every other field keeps its default.
TEST_F(ApoDetection, NothingFound) {
    const auto status = detect();
    EXPECT_EQ(status, (ApoStatus{.error = "Equalizer APO was not found on this PC."}));
}

TEST_F(ApoDetection, RegistryKeysAndTheirOrder) {
    const auto config = folder("elsewhere");
    touch(join_path(install, "EqualizerAPO64.dll"));
    // Only the 32-bit view's key: its values count, and no second pass happens.
    apo.registry->set(kWow, u"InstallPath", reg_sz(u16(install)));
    auto status = detect();
    EXPECT_EQ(status.installPath, install);
    // Both keys are tried once each, even though ConfigPath is in neither.
    EXPECT_EQ(apo.registry->opened, (std::vector<std::string>{kNative, kWow}));

    // The native key lacks ConfigPath: the 32-bit view supplies it, InstallPath stays native.
    apo.registry->opened.clear();
    apo.registry->set(kNative, u"InstallPath", reg_sz(u16(install)));
    // A decoy: the native InstallPath must win, while ConfigPath, which only this view has, is
    // still taken from here.
    apo.registry->set(kWow, u"InstallPath", reg_sz(u"C:\\nowhere"));
    apo.registry->set(kWow, u"ConfigPath", reg_sz(u16(config)));
    status = detect();
    EXPECT_EQ(status.installPath, install);
    EXPECT_EQ(status.configPath, config);
    EXPECT_EQ(apo.registry->opened, (std::vector<std::string>{kNative, kWow}));
}

TEST_F(ApoDetection, RegistryTextsAreExpandedAndTrimmed) {
    const auto parent = scratch.text();
    // No ProgramFiles: only the expansion can find the folder.
    apo.environment->block = {{u"Other", u"x"}, {u"ApoHome", u16(parent)}};
    const struct {
        std::u16string registry;
        std::optional<std::string> install;
    } cases[] = {
        {u"%ApoHome%\\EqualizerAPO", install},
        {u"  \"" + u16(install) + u"\"  ", install},
        {u"\"" + u16(install) + u"\"", install},
        // Matched as the environment spells the name.
        {u"%apohome%\\EqualizerAPO", std::nullopt},
    };
    for (const auto& c : cases) {
        apo.registry->set(kNative, u"InstallPath", reg_sz(c.registry, 2));
        EXPECT_EQ(detect().installPath, c.install);
    }
    apo.environment->block.push_back({u"ProgramFiles", u16(parent)});
    // The registry still holds the last row's path, which cannot be expanded, so the folder is now
    // found through ProgramFiles instead.
    EXPECT_EQ(detect().installPath, install) << "the candidates decide";
    // The block spells it ProgramFiles, so the lower-case name does not match and the text stays
    // as it was.
    EXPECT_EQ(expand_env_vars("%programfiles%\\x", apo.environment->block), "%programfiles%\\x");
    // Neighbouring variables are both replaced, and the outer spaces are trimmed.
    EXPECT_EQ(expand_env_vars(" %Other%%Other% ", apo.environment->block), "xx");
    EXPECT_EQ(expand_env_vars("%Unknown%", apo.environment->block), "%Unknown%");
    // A variable that is not valid UTF-16 is passed over, not fatal.
    EXPECT_EQ(expand_env_vars("%Bad%", {{u"Bad", std::u16string(1, char16_t(0xD800))}}), "%Bad%");
}

// Either library name makes it installed, and writable depends on the folder alone. When several
// things are wrong, a refused write is reported before a missing library, and a missing library
// before a missing folder. The braces in an expected message stand for the config path.
TEST_F(ApoDetection, OutcomeTable) {
    const struct {
        std::string name;
        std::vector<std::string> dlls;
        bool config_folder;
        bool write_fails;
        bool installed, writable;
        std::string error;
    } cases[] = {
        {"library missing, folder writable", {}, true, false, false, true,
         "Equalizer APO was found, but its DSP library is missing."},
        {"library missing, no folder", {}, false, false, false, false,
         "Equalizer APO was found, but its DSP library is missing."},
        {"32-bit library only", {"EqualizerAPO.dll"}, true, false, true, true, ""},
        {"write refused", {"EqualizerAPO64.dll"}, true, true, true, false, "The config folder is not writable: {}"},
        {"write refused, no library", {}, true, true, false, false, "The config folder is not writable: {}"},
        {"library, no folder", {"EqualizerAPO64.dll"}, false, false, true, false,
         "The Equalizer APO config folder was not found at {}."},
        {"all in order", {"EqualizerAPO64.dll"}, true, false, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, or the libraries and config folder of the row before would still
        // count.
        fs::remove_all(core::platform::native_path(install));
        fs::create_directories(core::platform::native_path(install));
        for (const auto& dll : c.dlls) touch(join_path(install, dll));
        const auto config = join_path(install, "config");
        if (c.config_folder) fs::create_directories(core::platform::native_path(config));
        // Queued only after the library files are in place, because touch writes through the same
        // port and would meet the refusal first.
        if (c.write_fails) apo.files->failures.push_back({FileStep::write, "", "denied"});
        apo.install_at(install);
        const auto status = detect();
        EXPECT_EQ(status.installPath, install);
        EXPECT_EQ(status.configPath, config);
        EXPECT_EQ(status.installed, c.installed);
        EXPECT_EQ(status.writable, c.writable);
        auto expected = c.error;
        if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, config);
        EXPECT_EQ(status.error.value_or(""), expected);
        // No row creates config.txt, so this stays false even where everything else is in order.
        EXPECT_FALSE(status.configExists);
    }
}

TEST_F(ApoDetection, ConfigFolderChoice) {
    touch(join_path(install, "EqualizerAPO64.dll"));
    apo.install_at(install);
    const auto missing = join_path(scratch.text(), "missing-config");
    apo.registry->set(kNative, u"ConfigPath", reg_sz(u16(missing)));
    auto status = detect();
    EXPECT_EQ(status.configPath, missing);
    // A config path from the registry is reported even when the folder is missing; detection does
    // not fall back to another one.
    EXPECT_FALSE(status.writable);
    EXPECT_EQ(status.error, "The Equalizer APO config folder was not found at " + missing + ".");

    // Not found at all: the registry's config path is still reported, untested.
    apo.registry->set(kNative, u"InstallPath", reg_sz(u"C:\\nowhere"));
    status = detect();
    EXPECT_FALSE(status.installPath);
    EXPECT_EQ(status.configPath, missing);
    EXPECT_EQ(status.error, "Equalizer APO was not found on this PC.");

    // The registry's folder wins over the install's own, and config.txt is seen.
    const auto chosen = folder("chosen");
    touch(join_path(chosen, "config.txt"));
    fs::create_directories(core::platform::native_path(join_path(install, "config")));
    // Undoes the C:\nowhere from the step before. The install's own config folder now exists too,
    // so finding the chosen one shows a real preference.
    apo.install_at(install);
    apo.registry->set(kNative, u"ConfigPath", reg_sz(u16(chosen)));
    status = detect();
    EXPECT_EQ(status.configPath, chosen);
    EXPECT_TRUE(status.configExists);
}

TEST_F(ApoDetection, WriteTestsUseFreshNamesAndLeaveNothing) {
    touch(join_path(install, "EqualizerAPO64.dll"));
    fs::create_directories(core::platform::native_path(join_path(install, "config")));
    apo.install_at(install);
    // Drops the steps logged during setup, so only those of the two detections are counted.
    apo.files->take_log();
    (void)detect();
    (void)detect();
    std::vector<std::uint64_t> counters;
    for (const auto& step : apo.files->take_log()) {
        constexpr std::string_view prefix = "write .pexlor-write-test-4242-";
        if (step.starts_with(prefix)) counters.push_back(std::stoull(step.substr(prefix.size())));
    }
    // Fatal, because the next check reads both elements.
    ASSERT_EQ(counters.size(), 2u);
    // Compares the two numbers with each other and not with fixed values, so detections made
    // earlier in the same process do not matter.
    EXPECT_EQ(counters[1], counters[0] + 1);
    EXPECT_TRUE(fs::is_empty(core::platform::native_path(join_path(install, "config"))));
}

TEST(ApoRegistry, ValuesAndTexts) {
    testing::FakeRegistry registry;
    const std::u16string long_text(1500, u'a');  // 3002 bytes: more than the first buffer
    registry.set("k", u"long", reg_sz(long_text));
    // The explicit length keeps the inner NULs; without it the string would end after "a". As text
    // the parts are joined by a newline and the closing NULs vanish.
    registry.set("k", u"multi", {7, testing::utf16_bytes(std::u16string(u"a\0b\0\0", 5), false)});
    // Five bytes with no terminator: the two whole units give "hi" and the odd last byte is
    // dropped.
    registry.set("k", u"odd", {1, {'h', 0, 'i', 0, 'x'}});
    registry.set("k", u"dword", {4, {1, 0, 0, 0}});
    registry.set("k", u"strange", {12, {1, 0}});
    auto key = std::move(*registry.open_key_read(RegistryRoot::local_machine, "k"));

    auto value = read_raw_value(*key, u"long");
    ASSERT_TRUE(value);
    // One query that finds the buffer too small and one that fits. Checked before the other reads,
    // which would raise the count.
    EXPECT_EQ(registry.queries, 2);
    EXPECT_EQ(value->bytes.size(), 3002u);
    EXPECT_EQ(registry_text(*value), std::string(1500, 'a'));
    EXPECT_EQ(registry_text(*read_raw_value(*key, u"multi")), "a\nb");
    EXPECT_EQ(registry_text(*read_raw_value(*key, u"odd")), "hi");
    // A number can be read raw and fails only when text is asked of it; the type 12 value below is
    // refused by the read itself.
    EXPECT_EQ(registry_text(*read_raw_value(*key, u"dword")).error(), kErrorBadFileType);
    EXPECT_EQ(read_raw_value(*key, u"strange").error(), kErrorBadFileType);
    EXPECT_EQ(read_raw_value(*key, u"absent").error(), kErrorFileNotFound);
    // A lone high surrogate becomes U+FFFD, three bytes in UTF-8. The literal is split because "a"
    // is a hex digit and would otherwise join the last escape.
    EXPECT_EQ(registry_text({{0x00, 0xD8, 'a', 0}, 1}), "\xEF\xBF\xBD" "a");
}

TEST(ApoRegistry, InstallCandidates) {
    const EnvironmentBlock environment = {
        {u"ProgramFiles(x86)", u"D:\\x86"}, {u"PROGRAMFILES", u"C:\\PF"}, {u"ProgramW6432", std::u16string(1, char16_t(0xDC00))}};
    // The order is fixed, not that of the block: ProgramFiles comes first although it is listed
    // second. Names match in any case here, unlike in expand_env_vars; the value that is not valid
    // UTF-16 is passed over, and the usual C: folder closes the list.
    EXPECT_EQ(find_apo_install_dir(environment),
              (std::vector<std::string>{"C:\\PF\\EqualizerAPO", "D:\\x86\\EqualizerAPO", "C:\\Program Files\\EqualizerAPO"}));
}

TEST(ApoShellOpen, ResultCodes) {
    testing::FakeShellOpen shell;
    shell.result = 2;
    EXPECT_EQ(shell_open(shell, "open", "C:\\missing").error(), "could not open C:\\missing (shell error 2)");
    // Shell results above 32 mean success, so 33 is the smallest one that passes.
    shell.result = 33;
    EXPECT_TRUE(shell_open(shell, "runas", "C:\\x.exe"));
    EXPECT_EQ(shell.calls.back(), (testing::FakeShellOpen::Call{"runas", "C:\\x.exe"}));
}

}  // namespace
}  // namespace apo_detection_test
}  // namespace pexlor::desktop::audio
