/*
 * Runs the audio commands against a pretend Equalizer APO installation and checks the answer, the
 * stored settings, the files written and the number of state:changed events. ShellFixture supplies
 * the registry, files, endpoints and shell opener, and Installed lays out an installation in the
 * fixture's folder for the tests that need one. A broken rule comes back as a resolved answer with
 * an error text, while arguments of the wrong type are rejected, so the tests treat the two apart.
 * Event counts and the store file carry over between calls on one fixture, which is why some tests
 * use a new fixture per case or delete the file midway.
 */
#include "desktop/commands/equalizer_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/audio/apo_detection.hpp"
#include "desktop/audio/apo_files.hpp"
#include "desktop/audio/windows_path.hpp"
#include "desktop/tests/support/command_driver.hpp"

namespace pexlor::desktop {
namespace equalizer_commands_test {
namespace {

using audio::join_path;
using testing::invoke;
using testing::ShellFixture;
namespace fs = std::filesystem;

const nlohmann::json kSuccess = {{"success", true}};
// The inner pair starts with a string, so nlohmann::json builds an object with the single key
// "error" and not an array.
nlohmann::json error(std::string message) { return {{"error", std::move(message)}}; }

// Equalizer APO in the fixture's folder, as the registry names it.
struct Installed {
    // Creates the config folder before anything is written, then registers the install path with
    // the fixture. No config.txt is made, so a test that needs one writes it itself.
    explicit Installed(ShellFixture& f, bool library = true) : f(f) {
        install = join_path(f.folder.text(), "EqualizerAPO");
        config = join_path(install, "config");
        fs::create_directories(native(config));
        if (library) put(join_path(install, "EqualizerAPO64.dll"));
        f.apo.install_at(install);
    }
    static fs::path native(const std::string& path) { return core::platform::native_path(path); }
    // ASSERT_TRUE returns from put alone: after a failed write the test is marked as failed, but
    // the caller carries on.
    void put(const std::string& path, std::string_view bytes = "x") { ASSERT_TRUE(f.apo.files->write(path, bytes)); }
    // The marker keeps an absent file apart from an empty one, which matters after turning the
    // equalizer off, when config.txt must exist with no content.
    std::string content(const std::string& name) {
        auto bytes = f.apo.files->read(join_path(config, name));
        return bytes ? *bytes : "<missing>";
    }
    // A reference, so the fixture has to be declared before this object and outlive it.
    ShellFixture& f;
    std::string install, config;
};

// Falls back to a null value when no answer came, so the caller's comparison fails normally and
// nothing empty is dereferenced.
nlohmann::json answer(const testing::Outcome& outcome) {
    EXPECT_TRUE(outcome.resolved());
    return outcome.answer ? outcome.answer->value : nlohmann::json();
}

// Counts since the fixture was made, not since the last command, so expected values add up within
// a test.
int state_events(ShellFixture& f) {
    const auto names = f.app->event_names();
    return static_cast<int>(std::ranges::count(names, std::string("state:changed")));
}

// Turning on is refused while the APO is absent or its config folder cannot be written, and the
// setting then stays off. Turning on and off again both save and publish.
TEST(AudioSetEnabled, ChecksTheFreshDetectionOnlyWhenTurningOn) {
    {
        ShellFixture f;
        EXPECT_EQ(answer(invoke(f, "audio_set_enabled", R"({"enabled":true})")), error("Equalizer APO is not installed."));
        EXPECT_FALSE(f.settings().audio.enabled);
        EXPECT_FALSE(f.store_written());
        EXPECT_EQ(state_events(f), 0);
    }
    {
        ShellFixture f;
        Installed apo(f);
        // Queued after Installed is built, because its constructor writes through the same file
        // layer and would use up the failure.
        f.apo.files->failures.push_back({testing::FileStep::write, "", "denied"});  // the write test
        EXPECT_EQ(answer(invoke(f, "audio_set_enabled", R"({"enabled":true})")),
                  error("The Equalizer APO config folder is not writable. Fix its permissions and retry."));
        EXPECT_FALSE(f.settings().audio.enabled);
    }
    {
        ShellFixture f;
        Installed apo(f);
        EXPECT_EQ(answer(invoke(f, "audio_set_enabled", R"({"enabled":true})")), kSuccess);
        EXPECT_TRUE(f.store_file()["settings"]["audio"]["enabled"].get<bool>());
        // There was no config.txt before, so the include block is the whole file.
        EXPECT_EQ(apo.content("config.txt"), std::string(audio::kIncludeBlock));
        EXPECT_TRUE(apo.content("pexlor.txt").starts_with("# Pexlor Audio - generated configuration\n"));
        EXPECT_EQ(state_events(f), 1);

        f.apo.registry->opened.clear();
        EXPECT_EQ(answer(invoke(f, "audio_set_enabled", R"({"enabled":false})")), kSuccess);
        EXPECT_FALSE(f.settings().audio.enabled);
        // Turning off takes the block out again but leaves the file in place, and the generated
        // file is reset to a flat curve instead of being removed.
        EXPECT_EQ(apo.content("config.txt"), "");
        EXPECT_EQ(apo.content("pexlor.txt"), "Preamp: 0 dB\n");
        EXPECT_EQ(state_events(f), 2);
    }
    // A string is not converted to a boolean: the request is rejected, in contrast to the resolved
    // error answers above.
    ShellFixture f;
    EXPECT_TRUE(invoke(f, "audio_set_enabled", R"({"enabled":"yes"})").rejected());
}

TEST(AudioApplyProfile, Answers) {
    core::StoreData data;
    // Nine gains, one short of the required ten, so that selecting "custom" fails on the stored
    // curve.
    data.settings.audio.customGains = std::vector<std::int32_t>(9, 0);
    const struct {
        std::string id;
        nlohmann::json answer;
        std::string profile_after;
    } cases[] = {
        {"Combat", error("Unknown audio profile."), "off"},
        {"custom", error("A custom EQ needs exactly 10 band gains."), "off"},
        {"combat", kSuccess, "combat"},
        {"off", kSuccess, "off"},
    };
    // Ids are matched by exact case, so "Combat" is unknown. Choosing "off" when the profile is
    // already off still saves and publishes, as success is not tied to a change.
    for (const auto& c : cases) {
        ShellFixture f({.data = data});
        EXPECT_EQ(answer(invoke(f, "audio_apply_profile", nlohmann::json{{"id", c.id}}.dump())), c.answer) << c.id;
        EXPECT_EQ(f.settings().audio.profile, c.profile_after);
        EXPECT_EQ(f.store_written(), c.answer == kSuccess);
        EXPECT_EQ(state_events(f), c.answer == kSuccess ? 1 : 0);
    }
}

// Separates three results: a broken rule gives an error answer, a number that is no 32-bit integer
// gives a rejection, and a valid curve is stored and becomes the active profile. In the third row
// both the preamp and the gain count are wrong, and the count is the one reported, so it is
// checked first. The value 2147483648 is one above the largest std::int32_t, so it fails while the
// arguments are read and never reaches the range rule.
TEST(AudioApplyCustom, RulesArgumentsAndStoredKeys) {
    const struct {
        std::string arguments;
        std::optional<nlohmann::json> answer;  // none: rejected
    } cases[] = {
        {R"({"preamp":7,"gains":[0,0,0,0,0,0,0,0,0,0]})", error("The custom preamp must be between -12 and +6 dB.")},
        {R"({"preamp":0,"gains":[0,0,0,0,0,0,0,0,0,13]})", error("Custom EQ gains must be between -12 and +12 dB.")},
        {R"({"preamp":7,"gains":[0,0,0,0,0,0,0,0,0,0,0]})", error("A custom EQ needs exactly 10 band gains.")},
        {R"({"preamp":1.5,"gains":[0,0,0,0,0,0,0,0,0,0]})", std::nullopt},
        {R"({"preamp":0,"gains":[0,0,0,0,0,0,0,0,0,0.5]})", std::nullopt},
        {R"({"preamp":0,"gains":[0,0,0,0,0,0,0,0,0,2147483648]})", std::nullopt},
        {R"({"preamp":-3,"gains":[1,2,3,4,5,6,7,8,9,-12]})", kSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ShellFixture f;
        const auto outcome = invoke(f, "audio_apply_custom", c.arguments);
        // Rows without an expected answer stop here, since a rejection carries no settings to
        // compare.
        if (!c.answer) {
            EXPECT_TRUE(outcome.rejected());
            continue;
        }
        EXPECT_EQ(answer(outcome), *c.answer);
        const auto audio = f.settings().audio;
        // Just one row succeeds, so its values are written out here. A second successful row would
        // need expectations of its own.
        if (*c.answer == kSuccess) {
            EXPECT_EQ(audio.profile, "custom");
            EXPECT_EQ(audio.customPreamp, -3);
            EXPECT_EQ(audio.customGains, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, -12}));
        } else {
            // Compares with default settings as a whole, so a refused curve may not leave part of
            // itself behind.
            EXPECT_EQ(audio, core::AudioSettings{});
        }
    }
}

// Names are trimmed before they are compared and stored, and the comparison is case-sensitive. "
// Night  " is therefore stored as "Night" and replaced by the second save, while "night" becomes a
// second entry.
TEST(AudioSaveCustomProfile, NamesReplacementAndTheLimit) {
    ShellFixture f;
    const auto save = [&](std::string name, int preamp) {
        return answer(invoke(f, "audio_save_custom_profile",
                             nlohmann::json{{"name", name}, {"preamp", preamp}, {"gains", std::vector<int>(10, 1)}}.dump()));
    };
    EXPECT_EQ(save("  Night  ", -1), kSuccess);
    EXPECT_EQ(save("Night", -2), kSuccess);
    EXPECT_EQ(save("night", -3), kSuccess);
    // The preamp of 99 is out of range too, so this also shows that the name is checked before the
    // curve.
    EXPECT_EQ(save("   ", 99), error("Give the custom profile a name."));
    EXPECT_EQ(save("Bad", 99), error("The custom preamp must be between -12 and +6 dB."));
    auto saved = f.settings().audio.customProfiles;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "Night");
    EXPECT_EQ(saved[0].preamp, -2);
    EXPECT_EQ(saved[1].name, "night");
    // Three saves succeeded and two were refused, and a refusal publishes nothing.
    EXPECT_EQ(state_events(f), 3);
    EXPECT_TRUE(f.settings().audio.profile == "off") << "the active curve is not touched";

    // With 100 saved, a new name is refused and nothing changes; a saved name is still replaced.
    {
        // Fills the list in memory, without going through a command or the store file. The block
        // ends the lock before the next command needs the store.
        auto store = f.shell->store.lock();
        auto& list = store->data.settings.audio.customProfiles;
        while (list.size() < kMaxCustomProfiles) list.push_back({"p" + std::to_string(list.size()), 0, std::vector<std::int32_t>(10, 0), {}});
    }
    // With the file gone, store_written tells whether the coming call writes, not whether an
    // earlier one did.
    fs::remove(f.folder.path() / "pexlor-store.json");
    // Events from the saves above are still counted, so the refused save is compared with this
    // number and not with zero.
    const auto events = state_events(f);
    EXPECT_EQ(save("one more", 0), error("You can save at most 100 custom profiles."));
    EXPECT_FALSE(f.store_written());
    EXPECT_EQ(state_events(f), events);
    EXPECT_EQ(f.settings().audio.customProfiles.size(), kMaxCustomProfiles);
    // The limit applies to growth alone: replacing entry 1 keeps the list at 100, so it is allowed
    // and the entry keeps its place.
    EXPECT_EQ(save("night", 5), kSuccess);
    EXPECT_EQ(f.settings().audio.customProfiles[1].preamp, 5);
    EXPECT_EQ(f.settings().audio.customProfiles.size(), kMaxCustomProfiles);
}

TEST(AudioDeleteCustomProfile, RemovesEveryExactMatchAndAlwaysSaves) {
    core::StoreData data;
    // The two entries named "a" show that more than the first match goes. The one with a leading
    // space shows that stored names are compared as they are, without trimming.
    for (const auto* name : {"a", "b", "a", " a"}) data.settings.audio.customProfiles.push_back({name, 0, std::vector<std::int32_t>(10, 0), {}});
    ShellFixture f({.data = data});
    EXPECT_EQ(answer(invoke(f, "audio_delete_custom_profile", R"({"name":"a"})")), kSuccess);
    std::vector<std::string> names;
    for (const auto& saved : f.settings().audio.customProfiles) names.push_back(saved.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", " a"}));
    // Removed so that the write by the next call can be seen, although that call finds no profile
    // to delete.
    fs::remove(f.folder.path() / "pexlor-store.json");
    EXPECT_EQ(answer(invoke(f, "audio_delete_custom_profile", R"({"name":"zzz"})")), kSuccess);
    EXPECT_TRUE(f.store_written());
    EXPECT_EQ(state_events(f), 2);
}

// Values outside an effect's range are clamped, not refused: boost is held to 0 to 24, so 30
// becomes 24 and -4 becomes 0, and the limiter to -24 to 0, so 5 becomes 0 and -40 becomes -24. A
// null value keeps the stored level, a level is stored even while its effect is off, and the
// spatial effect ignores the value it is given.
TEST(AudioSetEffect, RowsAndClamps) {
    const struct {
        std::string arguments;
        nlohmann::json answer;
        std::function<void(core::AudioSettings&)> expect;  // applied to the defaults
    } cases[] = {
        {R"({"effect":"boost","enabled":true,"value":30})", kSuccess, [](auto& a) { a.boostEnabled = true, a.boostDb = 24; }},
        {R"({"effect":"boost","enabled":true,"value":-4})", kSuccess, [](auto& a) { a.boostEnabled = true, a.boostDb = 0; }},
        {R"({"effect":"limiter","enabled":true,"value":5})", kSuccess, [](auto& a) { a.limiterEnabled = true, a.limiterDb = 0; }},
        {R"({"effect":"limiter","enabled":true,"value":-40})", kSuccess, [](auto& a) { a.limiterEnabled = true, a.limiterDb = -24; }},
        {R"({"effect":"limiter","enabled":false,"value":null})", kSuccess, [](auto&) {}},
        {R"({"effect":"limiter","enabled":false,"value":-12})", kSuccess, [](auto& a) { a.limiterDb = -12; }},
        {R"({"effect":"spatial","enabled":true,"value":99})", kSuccess, [](auto& a) { a.spatialEnabled = true; }},
        {R"({"effect":"tinnitus","enabled":true})", kSuccess, [](auto& a) { a.tinnitusEnabled = true; }},
        {R"({"effect":"Boost","enabled":true,"value":3})", error("Unknown audio effect."), [](auto&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ShellFixture f;
        EXPECT_EQ(answer(invoke(f, "audio_set_effect", c.arguments)), c.answer);
        // Starts from the defaults and applies just the row's change. Comparing the whole struct
        // then catches a command that touches another effect's fields.
        core::AudioSettings expected;
        c.expect(expected);
        EXPECT_EQ(f.settings().audio, expected);
        EXPECT_EQ(state_events(f), c.answer == kSuccess ? 1 : 0);
    }
    ShellFixture f;
    // A fraction is not rounded or clamped; it fails as an argument.
    EXPECT_TRUE(invoke(f, "audio_set_effect", R"({"effect":"boost","enabled":true,"value":2.5})").rejected());
}

TEST(AudioDisableAndRestore, SucceedsEvenWhenRemovalFails) {
    core::StoreData data;
    data.settings.audio.enabled = true;
    ShellFixture f({.data = data});
    Installed apo(f);
    *f.shell->apo_status.lock() = audio::detect_apo(f.shell->apo);
    // One marker line with nothing after it cannot be taken out as a block, which is how this test
    // makes the removal fail.
    apo.put(join_path(apo.config, "config.txt"), "# >>> Pexlor Audio\n");
    EXPECT_EQ(answer(invoke(f, "audio_disable_and_restore")), kSuccess);
    EXPECT_FALSE(f.settings().audio.enabled);
    // The user gets success and the setting goes off, while this flag records in the store that
    // the clean-up is still owed. The cause is kept in apo_status.
    EXPECT_TRUE(f.store_file()["settings"]["audio"]["pendingRestore"].get<bool>());
    EXPECT_EQ(f.shell->apo_status.lock()->error, "the Pexlor Audio include block in config.txt is malformed");
}

// Making a link needs a privilege on Windows, and Wine does not implement it:
// there a case that cannot make its link is left out, and the test says so.
bool prepared(const std::function<void(Installed&)>& prepare, Installed& apo, std::vector<std::string>& left_out,
              const std::string& name) {
#ifdef _WIN32
    // A row's prepare does folder work as well as linking, so the exception text is kept with the
    // case name to show which step failed.
    try {
        prepare(apo);
    } catch (const fs::filesystem_error& e) {
        left_out.push_back(name + ": " + e.what());
        return false;
    }
#else
    (void)left_out, (void)name;
    // Nothing is caught here: elsewhere links are expected to work, so an exception fails the
    // test.
    prepare(apo);
#endif
    return true;
}

// The config folder is opened if it is a real folder, otherwise the install folder, otherwise an
// error is answered. A link counts as neither, even when it leads to a real folder.
TEST(AudioOpenConfigFolder, OnlyRealFoldersAreOpened) {
    std::vector<std::string> left_out;
    const struct {
        std::string name;
        std::function<void(Installed&)> prepare;
        std::string opened;  // "config", "install" or empty for the error
    } cases[] = {
        {"config folder", [](Installed&) {}, "config"},
        {"config is a link", [](Installed& i) {
             // The folder has to go first, because a link cannot be created under a name that
             // exists. The link leads to the install folder, but the expected path is the install
             // folder's own.
             fs::remove_all(Installed::native(i.config));
             fs::create_directory_symlink(Installed::native(i.install), Installed::native(i.config));
         }, "install"},
        {"config is a file, install a link", [](Installed& i) {
             const auto real = join_path(i.f.folder.text(), "real");
             fs::create_directories(Installed::native(real));
             fs::remove_all(Installed::native(i.install));
             fs::create_directory_symlink(Installed::native(real), Installed::native(i.install));
             // The install path now links to this folder, so a plain file named config here is
             // also what the config path reaches. Both candidates fail at once.
             i.put(join_path(real, "config"));
         }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f;
        Installed apo(f);
        if (!prepared(c.prepare, apo, left_out, c.name)) continue;
        const auto result = answer(invoke(f, "audio_open_config_folder"));
        if (c.opened.empty()) {
            EXPECT_EQ(result, error("The Equalizer APO folder was not found."));
            // The refusal has to come before the shell is asked to open anything.
            EXPECT_TRUE(f.apo.shell->calls.empty());
            continue;
        }
        EXPECT_EQ(result, kSuccess);
        ASSERT_EQ(f.apo.shell->calls.size(), 1u);
        EXPECT_EQ(f.apo.shell->calls[0].verb, "open");
        EXPECT_EQ(f.apo.shell->calls[0].path, c.opened == "config" ? apo.config : apo.install);
    }
    ShellFixture f;
    Installed apo(f);
    // Makes the opener report failure, so the answer must carry both the path and the code.
    f.apo.shell->result = 2;
    EXPECT_EQ(answer(invoke(f, "audio_open_config_folder")),
              error("could not open " + apo.config + " (shell error 2)"));
    // Placed last so that the cases that could be prepared have already been checked. Failures
    // recorded earlier still count as failures, not as a skip.
    if (!left_out.empty()) GTEST_SKIP() << "cases without their link: " << left_out.front();
}

// The program is started with the runas verb, so the rules are strict: it must be a regular file,
// not a link, and its install folder must lie under a Program Files folder. Configurator.exe is
// tried first and Editor.exe after it.
TEST(AudioOpenConfigurator, ElevatesOnlyARegularFileInProgramFiles) {
    std::vector<std::string> left_out;
    const std::string outside = "The Equalizer APO Configurator in {} is not in a protected folder, so it was not started.";
    const struct {
        std::string name;
        std::function<void(Installed&)> prepare;
        bool protected_folder;
        std::string started;  // program started with runas, or the error ({} is the install folder)
    } cases[] = {
        {"configurator", [](Installed& i) { i.put(join_path(i.install, "Configurator.exe")); }, true, "Configurator.exe"},
        {"configurator is a folder, editor a file", [](Installed& i) {
             // A folder with the right name is not a regular file, so the search moves on to the
             // editor.
             fs::create_directories(Installed::native(join_path(i.install, "Configurator.exe")));
             i.put(join_path(i.install, "Editor.exe"));
         }, true, "Editor.exe"},
        {"configurator is a link", [](Installed& i) {
             // The target is a regular file inside the folder that counts as protected in this
             // row, so the refusal is due to the link and not to the location.
             const auto real = join_path(i.f.folder.text(), "Configurator.exe");
             i.put(real);
             fs::create_symlink(Installed::native(real), Installed::native(join_path(i.install, "Configurator.exe")));
         }, true, "error:The Equalizer APO Configurator was not found in {}."},
        {"outside Program Files", [](Installed& i) { i.put(join_path(i.install, "Configurator.exe")); }, false,
         "error:" + outside},
        {"none", [](Installed&) {}, true, "error:The Equalizer APO Configurator was not found in {}."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f;
        Installed apo(f);
        if (!prepared(c.prepare, apo, left_out, c.name)) continue;
        // For protected rows the fixture's folder itself plays Program Files, and the install
        // folder lies inside it. Otherwise a neighbouring folder is named, which does not contain
        // the install folder.
        f.apo.shell->program_files = {c.protected_folder ? f.folder.text() : join_path(f.folder.text(), "Program Files")};
        const auto result = answer(invoke(f, "audio_open_configurator"));
        if (c.started.starts_with("error:")) {
            // Cuts the six characters of "error:" and puts the install path in place of the
            // two-character placeholder. An error row without the placeholder would make replace
            // throw std::out_of_range.
            auto message = c.started.substr(6);
            message.replace(message.find("{}"), 2, apo.install);
            EXPECT_EQ(result, error(message));
            EXPECT_TRUE(f.apo.shell->calls.empty());
            continue;
        }
        EXPECT_EQ(result, kSuccess);
        ASSERT_EQ(f.apo.shell->calls.size(), 1u);
        EXPECT_EQ(f.apo.shell->calls[0], (testing::FakeShellOpen::Call{"runas", join_path(apo.install, c.started)}));
    }
    ShellFixture f;
    EXPECT_EQ(answer(invoke(f, "audio_open_configurator")), error("Equalizer APO is not installed."));
    if (!left_out.empty()) GTEST_SKIP() << "cases without their link: " << left_out.front();
}

TEST(AudioListDevices, ApoFlagNeedsAnInstalledApo) {
    // The registry key holds the last part of the endpoint id: "{x}.{G1}" is looked up under
    // "{G1}".
    constexpr auto fx = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\{G1}\\FxProperties";
    ShellFixture f;
    f.apo.endpoints->answer = audio::EndpointList{.default_id = "{x}.{G1}", .endpoints = {{"{x}.{G1}", "Speakers", "Realtek", 1}}};
    // The effect is registered from the start, yet the first answer says false, because the stored
    // status does not yet report an installed APO.
    f.apo.registry->set(fx, u"{d04e05a6-594b-4fb6-a80d-01af5eed7d1d},5", testing::reg_sz(u"{D9BD9B5D-50E9-4E65-A90E-A2C50D5A375E}"));
    nlohmann::json device = {{"id", "{x}.{G1}"},   {"name", "Speakers"}, {"deviceName", "Realtek"}, {"deviceType", "onboard"},
                             {"isActive", true}, {"isDefault", true},  {"hasApoEnabled", false}};
    EXPECT_EQ(answer(invoke(f, "audio_list_devices")), (nlohmann::json{{"devices", {device}}}));
    // Just the status changes between the two calls; the registry and the endpoint stay the same.
    f.shell->apo_status.lock()->installed = true;
    device["hasApoEnabled"] = true;
    EXPECT_EQ(answer(invoke(f, "audio_list_devices")), (nlohmann::json{{"devices", {device}}}));
    // A failed enumeration is still a resolved answer, with an empty list beside the error. The
    // empty list further down has no error key, so the two can be told apart.
    f.apo.endpoints->answer = std::unexpected(audio::EndpointFailure{audio::EndpointStep::count, "no (0x80004005)"});
    EXPECT_EQ(answer(invoke(f, "audio_list_devices")),
              (nlohmann::json{{"devices", nlohmann::json::array()}, {"error", "could not count playback devices: no (0x80004005)"}}));
    f.apo.endpoints->answer = audio::EndpointList{};
    EXPECT_EQ(answer(invoke(f, "audio_list_devices")), (nlohmann::json{{"devices", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace equalizer_commands_test
}  // namespace pexlor::desktop
