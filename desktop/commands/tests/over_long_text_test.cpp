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
#include "core/store/library.hpp"
#include "core/store/record_value.hpp"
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

// The limits come from core, but the refusal texts in the table spell out 4096 and 256, so a
// changed limit needs those texts changed too.
constexpr std::size_t kName = core::kNameBytesMax;
constexpr std::size_t kHotkey = core::kHotkeyBytesMax;

std::string crosshair_file_named(const std::string& name) { return core::export_crosshair_file(small_profile("x", name)); }

// One row is one text field of one command. The test calls the arguments function twice, with a
// text at the bound and with one a byte longer, and expects the refusal only for the second.
struct Case {
    const char* command;
    std::size_t bound;
    // The request's arguments for a text; a command that reads a file puts it in the dialog here.
    std::function<nlohmann::json(ShellFixture&, const std::string&)> arguments;
    bool rejected;        // refused as an argument error, else answered with an error object
    std::string refusal;  // the whole rejection text or error message
};

// A command with two bounded fields has two rows, so that each field is tried while the other one
// is short.
const Case kCases[] = {
    {"profile_save", kName,
     [](ShellFixture&, const std::string& text) {
         // Apart from the name the record has to be acceptable, or the run at the bound would fail
         // for another reason.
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
         // The additional pair of braces makes customProfiles a list holding one object.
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
         // The path is queued while invoke's arguments are still being evaluated, so the dialog
         // has its answer before the command starts. The request itself carries nothing, as the
         // long name travels inside the file.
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

// Runs each row twice: a name of 4096 bytes must be taken and one of 4097 refused, and likewise
// 256 and 257 for a hotkey. The filler is ASCII, so its character count is its byte count.
TEST(OverLongTexts, EachCommandRefusesOneByteOverTheBoundAndTakesTheBound) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.command << " at " << c.bound);
        {
            // Each half gets its own fixture, so what the accepted text changed cannot show up in
            // the comparison made after the refused one.
            ShellFixture f({.data = testing::three_profiles()});
            const auto taken = invoke(f, c.command, c.arguments(f, std::string(c.bound, 'k')).dump());
            ASSERT_TRUE(taken.resolved());
            // An answer with an error object still counts as resolved, so resolved() alone would
            // let a refusal through. The dump is cut to 200 characters because the answer may
            // repeat the long text.
            EXPECT_FALSE(taken.answer->value.contains("error")) << taken.answer->value.dump().substr(0, 200);
        }
        {
            ShellFixture f({.data = testing::three_profiles()});
            // A copy, not a reference: it has to keep the state from before the command for the
            // comparison below.
            const auto before = f.shell->store.lock()->data;
            const auto refused = invoke(f, c.command, c.arguments(f, std::string(c.bound + 1, 'k')).dump());
            ASSERT_TRUE(refused.answer.has_value());
            EXPECT_EQ(refused.rejected(), c.rejected);
            const auto& value = refused.answer->value;
            // A rejection's value is the message itself, while the other commands put it under
            // "error". An object without that key yields null here, which fails the comparison
            // instead of throwing.
            EXPECT_EQ(c.rejected ? value : value.value("error", nlohmann::json()), c.refusal);
            EXPECT_TRUE(f.shell->store.lock()->data == before) << "nothing is stored";
            // The store in memory, the file and the emitted events are checked separately, since a
            // refused command must leave no trace in any of the three.
            EXPECT_FALSE(f.store_written());
            EXPECT_TRUE(f.app->emitted.empty());
        }
    }
}

// What an earlier version stored unbounded stays readable and does not stand in the way of other changes.
TEST(OverLongTexts, AStoreThatHoldsThemKeepsLoadingAndWorking) {
    auto data = testing::three_profiles();
    // Each of the three texts is twice its bound: 8192 bytes for the names and 512 for the hotkey.
    data.profiles.edit()[0].name = std::string(kName * 2, 'n');
    data.settings.hotkeyToggle = std::string(kHotkey * 2, 'h');
    data.settings.audio.customProfiles = {{.name = std::string(kName * 2, 'c')}};
    // Writing and reading must both let the long texts through. Comparing the whole store
    // afterwards also shows that none was cut to its bound.
    const auto text = core::write_store_json(data);
    ASSERT_TRUE(text);
    const auto loaded = core::read_store_json(*text);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(*loaded == data);

    // Built from the loaded store, so the commands below work on texts that have been through the
    // JSON.
    ShellFixture f({.data = *loaded});
    // The partial names only the thickness, so the over-long hotkey is not part of the request and
    // must come out unchanged.
    const auto settings = invoke(f, "settings_update", R"({"partial": {"thickness": 3}})");
    ASSERT_TRUE(settings.resolved());
    EXPECT_EQ(f.settings().thickness, 3.0);
    EXPECT_EQ(f.settings().hotkeyToggle, data.settings.hotkeyToggle);

    // Unlike the settings change above, this request does send an over-long text again: the list
    // starts with the stored curve and gains a short one. A final count of two means the stored
    // curve was neither refused nor added a second time.
    auto curves = core::serialize_audio_settings(f.settings().audio)["customProfiles"];
    curves.push_back({{"name", "Short"}, {"preamp", 0}, {"gains", std::vector<int>(10, 0)}});
    const auto audio = invoke(f, "audio_update", nlohmann::json{{"partial", {{"customProfiles", curves}}}}.dump());
    ASSERT_TRUE(audio.resolved());
    EXPECT_FALSE(audio.answer->value.contains("error")) << audio.answer->value.dump().substr(0, 200);
    EXPECT_EQ(f.settings().audio.customProfiles.size(), 2u);
}

// An earlier version's over-long name or hotkey does not keep its record from
// being starred or saved unchanged: only a text that is over long and not the
// stored one is refused, as settings_update refuses.
TEST(OverLongTexts, ASavedRecordIsHeldToTheBoundOnlyWhereItsTextChanges) {
    const std::string stored_name(kName * 2, 'n');
    const std::string stored_hotkey(kHotkey * 2, 'h');
    auto data = testing::three_profiles();
    data.profiles.edit()[0].name = stored_name;
    // Starts from the default bind so that the fields not set here hold usable values. Name and
    // hotkey are both over long, which lets the bind rows show that one is excused while the other
    // is judged.
    core::Bind stored_bind = core::default_bind();
    stored_bind.id = "b1";
    stored_bind.name = stored_name;
    stored_bind.hotkey = stored_hotkey;
    data.binds = {stored_bind};

    struct Case {
        const char* name;
        const char* command;
        // Takes both records by value, so a row edits its own copies and the stored ones stay
        // intact for the next row and for the final comparison.
        std::function<nlohmann::json(core::Profile, core::Bind)> record;  // from the stored ones
        std::string refusal;  // empty: saved
    };
    const std::string profile_refusal = "invalid args `profile` for command `profile_save`: `name` is longer than 4096 bytes";
    const std::string bind_name_refusal = "invalid args `bind` for command `bind_save`: `name` is longer than 4096 bytes";
    // The rows vary two things: whether the text differs from the stored one, and whether the id
    // belongs to a stored record. A long text passes only when the id is stored and the text is
    // the same.
    const Case cases[] = {
        {"a profile starred", "profile_save",
         [](core::Profile p, core::Bind) {
             p.favorite = true;
             return nlohmann::json{{"profile", core::serialize_profile(p)}};
         },
         ""},
        {"a profile renamed to a short name", "profile_save",
         [](core::Profile p, core::Bind) {
             p.name = "Short";
             return nlohmann::json{{"profile", core::serialize_profile(p)}};
         },
         ""},
        {"a profile renamed to another over-long name", "profile_save",
         [](core::Profile p, core::Bind) {
             // 4097 bytes is shorter than the 8192 stored, yet still refused: a long text is
             // excused for being unchanged, not for being an improvement.
             p.name = std::string(kName + 1, 'm');
             return nlohmann::json{{"profile", core::serialize_profile(p)}};
         },
         profile_refusal},
        {"a new profile under the stored over-long name", "profile_save",
         [](core::Profile p, core::Bind) {
             // The name equals the one stored under "a", but no record has the id "new", so there
             // is no stored text to excuse it.
             p.id = "new";
             return nlohmann::json{{"profile", core::serialize_profile(p)}};
         },
         profile_refusal},
        {"a bind saved with its text changed", "bind_save",
         [](core::Profile, core::Bind b) {
             // Name and hotkey are both sent over long and unchanged, so this save succeeds only
             // if both are excused at once.
             b.text = "changed";
             return nlohmann::json{{"bind", core::serialize_bind(b)}};
         },
         ""},
        {"a bind renamed to another over-long name", "bind_save",
         [](core::Profile, core::Bind b) {
             // The hotkey is still the stored 512 bytes, but the refusal must speak of the name,
             // the one text that changed.
             b.name = std::string(kName + 1, 'm');
             return nlohmann::json{{"bind", core::serialize_bind(b)}};
         },
         bind_name_refusal},
        {"a bind given another over-long hotkey", "bind_save",
         [](core::Profile, core::Bind b) {
             // The reverse of the row before: the unchanged long name must pass for the refusal to
             // name the hotkey.
             b.hotkey = std::string(kHotkey + 1, 'k');
             return nlohmann::json{{"bind", core::serialize_bind(b)}};
         },
         "invalid args `bind` for command `bind_save`: `hotkey` is longer than 256 bytes"},
        {"a new bind under the stored over-long name", "bind_save",
         [](core::Profile, core::Bind b) {
             // Under a new id both texts are over the bound, and the expected message shows that
             // the name is reported first.
             b.id = "new";
             return nlohmann::json{{"bind", core::serialize_bind(b)}};
         },
         bind_name_refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f({.data = data});
        const auto record = c.record(data.profiles[0], stored_bind);
        const auto answer = invoke(f, c.command, record.dump());
        ASSERT_TRUE(answer.answer.has_value());
        if (c.refusal.empty()) {
            ASSERT_TRUE(answer.resolved()) << answer.answer->value.dump().substr(0, 200);
            // The request has a single member, "profile" or "bind", so its first value is the
            // record whichever command is run.
            const auto& sent = record.begin().value();
            const auto& list = f.shell->store.lock()->data;
            if (std::string_view(c.command) == "profile_save") {
                const auto* saved = core::find_profile(list, sent["id"].get<std::string>());
                ASSERT_NE(saved, nullptr);
                // Compared with what was sent rather than with a constant, so the same lines serve
                // the starred and the renamed profile.
                EXPECT_EQ(saved->name, sent["name"]);
                EXPECT_EQ(saved->favorite, sent["favorite"]);
            } else {
                const auto* saved = core::find_bind(list, sent["id"].get<std::string>());
                ASSERT_NE(saved, nullptr);
                EXPECT_EQ(saved->text, sent["text"]);
            }
            EXPECT_TRUE(f.store_written());
        } else {
            EXPECT_TRUE(answer.rejected());
            EXPECT_EQ(answer.answer->value, c.refusal);
            EXPECT_TRUE(f.shell->store.lock()->data == data) << "nothing is stored";
            EXPECT_FALSE(f.store_written());
        }
    }
}

}  // namespace
}  // namespace over_long_text_test
}  // namespace pexlor::desktop
