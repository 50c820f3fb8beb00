// Names and hotkeys far beyond any real use are refused by every command
// that stores one, each in the way that command refuses anything else; a
// text at its bound is taken, and a stored over-long text does not block
// changes to anything else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/share/crosshair_file.hpp"
#include "core/store/audio_settings_value.hpp"
#include "core/store/store_text.hpp"
#include "core/store/text_bounds.hpp"
#include "desktop/commands/tests/library_test_support.hpp"

namespace pexlor::desktop {
namespace over_long_text_test {
namespace {

using testing::invoke;
using testing::ShellFixture;
using testing::small_profile;
using testing::write_picked;

constexpr std::size_t kName = core::kNameBytesMax;
constexpr std::size_t kHotkey = core::kHotkeyBytesMax;

std::string crosshair_file_named(const std::string& name) { return core::export_crosshair_file(small_profile("x", name)); }

struct Case {
    const char* command;
    std::size_t bound;
    // The request's arguments for a text; a command that reads a file puts it in the dialog here.
    std::function<nlohmann::json(ShellFixture&, const std::string&)> arguments;
    bool rejected;        // refused as an argument error, else answered with an error object
    std::string refusal;  // the whole rejection text or error message
};

const Case kCases[] = {
    {"profile_save", kName,
     [](ShellFixture&, const std::string& text) {
         return nlohmann::json{{"profile", {{"id", "n"}, {"name", text}, {"width", 1}, {"height", 1}, {"pixels", "AAAAAA=="}}}};
     },
     true, "invalid args `profile` for command `profile_save`: `name` is longer than 4096 bytes"},
    {"bind_save", kName,
     [](ShellFixture&, const std::string& text) {
         return nlohmann::json{{"bind", {{"id", "n"}, {"name", text}, {"kind", "text"}, {"hotkey", ""}}}};
     },
     true, "invalid args `bind` for command `bind_save`: `name` is longer than 4096 bytes"},
    {"bind_save", kHotkey,
     [](ShellFixture&, const std::string& text) {
         return nlohmann::json{{"bind", {{"id", "n"}, {"name", "N"}, {"kind", "text"}, {"hotkey", text}}}};
     },
     true, "invalid args `bind` for command `bind_save`: `hotkey` is longer than 256 bytes"},
    {"settings_update", kHotkey,
     [](ShellFixture&, const std::string& text) { return nlohmann::json{{"partial", {{"hotkeyZoomReset", text}}}}; },
     true, "invalid args `partial` for command `settings_update`: `hotkeyZoomReset` is longer than 256 bytes"},
    {"audio_update", kHotkey,
     [](ShellFixture&, const std::string& text) { return nlohmann::json{{"partial", {{"hotkeyAudio", text}}}}; },
     false, "Invalid audio settings: `hotkeyAudio` is longer than 256 bytes."},
    {"audio_update", kName,
     [](ShellFixture&, const std::string& text) {
         return nlohmann::json{
             {"partial", {{"customProfiles", {{{"name", text}, {"preamp", 0}, {"gains", std::vector<int>(10, 0)}}}}}}};
     },
     false, "Invalid audio settings: a custom profile's `name` is longer than 4096 bytes."},
    {"audio_save_custom_profile", kName,
     [](ShellFixture&, const std::string& text) {
         return nlohmann::json{{"name", text}, {"preamp", 0}, {"gains", std::vector<int>(10, 0)}};
     },
     false, "The custom profile's name is longer than 4096 bytes."},
    {"profile_import", kName,
     [](ShellFixture& f, const std::string& text) {
         f.services->dialogs.answers.push_back(write_picked(f, "in.pexlor", crosshair_file_named(text)));
         return nlohmann::json::object();
     },
     false, "The crosshair file's name is longer than 4096 bytes."},
    {"profile_add_file", kName,
     [](ShellFixture& f, const std::string& text) {
         f.services->dialogs.answers.push_back(write_picked(f, "in.pexlor", crosshair_file_named(text)));
         return nlohmann::json::object();
     },
     false, "The crosshair file's name is longer than 4096 bytes."},
    {"profile_import_code", kName,
     [](ShellFixture&, const std::string& text) { return nlohmann::json{{"code", crosshair_file_named(text)}}; }, false,
     "The crosshair file's name is longer than 4096 bytes."},
};

TEST(OverLongTexts, EachCommandRefusesOneByteOverTheBoundAndTakesTheBound) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.command << " at " << c.bound);
        {
            ShellFixture f({.data = testing::three_profiles()});
            const auto taken = invoke(f, c.command, c.arguments(f, std::string(c.bound, 'k')).dump());
            ASSERT_TRUE(taken.resolved());
            EXPECT_FALSE(taken.answer->value.contains("error")) << taken.answer->value.dump().substr(0, 200);
        }
        {
            ShellFixture f({.data = testing::three_profiles()});
            const auto before = f.shell->store.lock()->data;
            const auto refused = invoke(f, c.command, c.arguments(f, std::string(c.bound + 1, 'k')).dump());
            ASSERT_TRUE(refused.answer.has_value());
            EXPECT_EQ(refused.rejected(), c.rejected);
            const auto& value = refused.answer->value;
            EXPECT_EQ(c.rejected ? value : value.value("error", nlohmann::json()), c.refusal);
            EXPECT_TRUE(f.shell->store.lock()->data == before) << "nothing is stored";
            EXPECT_FALSE(f.store_written());
            EXPECT_TRUE(f.app->emitted.empty());
        }
    }
}

// What an earlier version stored unbounded stays readable and does not stand in the way of other changes.
TEST(OverLongTexts, AStoreThatHoldsThemKeepsLoadingAndWorking) {
    auto data = testing::three_profiles();
    data.profiles.edit()[0].name = std::string(kName * 2, 'n');
    data.settings.hotkeyToggle = std::string(kHotkey * 2, 'h');
    data.settings.audio.customProfiles = {{.name = std::string(kName * 2, 'c')}};
    const auto text = core::write_store_json(data);
    ASSERT_TRUE(text);
    const auto loaded = core::read_store_json(*text);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(*loaded == data);

    ShellFixture f({.data = *loaded});
    const auto settings = invoke(f, "settings_update", R"({"partial": {"thickness": 3}})");
    ASSERT_TRUE(settings.resolved());
    EXPECT_EQ(f.settings().thickness, 3.0);
    EXPECT_EQ(f.settings().hotkeyToggle, data.settings.hotkeyToggle);

    auto curves = core::serialize_audio_settings(f.settings().audio)["customProfiles"];
    curves.push_back({{"name", "Short"}, {"preamp", 0}, {"gains", std::vector<int>(10, 0)}});
    const auto audio = invoke(f, "audio_update", nlohmann::json{{"partial", {{"customProfiles", curves}}}}.dump());
    ASSERT_TRUE(audio.resolved());
    EXPECT_FALSE(audio.answer->value.contains("error")) << audio.answer->value.dump().substr(0, 200);
    EXPECT_EQ(f.settings().audio.customProfiles.size(), 2u);
}

}  // namespace
}  // namespace over_long_text_test
}  // namespace pexlor::desktop
