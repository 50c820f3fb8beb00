// The bind cache in front of SetBinds, and which binds start a sound.
#include "desktop/shell/binds.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/store/assets.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace binds_test {
namespace {

using pexlor::system::testing::LogCapture;
using testing::ShellFixture;

// The hotkey follows from the length of the id, so "a" gets F1, "one" gets F3 and "three" gets F5.
// Ids of equal length share a hotkey, such as "a" and "b". The id is copied, not moved, because
// the name and the hotkey are still built from it.
core::Bind make_bind(std::string id, std::string kind, std::optional<std::string> asset = std::nullopt) {
    core::Bind b = core::default_bind();
    b.id = id;
    b.name = "bind " + id;
    b.kind = std::move(kind);
    b.hotkey = "F" + std::to_string(id.size());
    b.asset = std::move(asset);
    return b;
}

// GoogleTest builds a new fixture object for each test, so no bind cache carries over from one
// test to the next. Assets are looked up under the scratch folder that SetUp names as the
// application data folder.
class Binds : public ::testing::Test {
protected:
    void SetUp() override {
        fixed.appdata = scratch.text();
        ports = fixed.ports();
    }
    // The bind lists of the SetBinds sent since the last call; the journal's other entries are dropped.
    std::vector<std::vector<std::string>> sent_ids() {
        std::vector<std::vector<std::string>> sent;
        for (auto& command : fixture.journal->take_commands())
            if (auto* set = std::get_if<overlay::command::SetBinds>(&command)) {
                // The inner list is added before the binds are read, so a SetBinds without binds
                // still counts: {{}} means one empty list was sent, {} means nothing was sent.
                sent.emplace_back();
                for (const auto& b : set->binds) sent.back().push_back(b.id);
            }
        return sent;
    }
    // Changes the store without pushing. The guard is a temporary, so the store lock is released
    // at the end of the statement, before a test goes on to push_binds.
    void set_binds(std::vector<core::Bind> binds) { fixture.shell->store.lock()->data.binds = std::move(binds); }

    core::testing::ScratchFolder scratch;
    core::testing::FixedPorts fixed;
    core::StorePorts ports;
    ShellFixture fixture;
};

TEST_F(Binds, AnUnchangedListIsSentOnce) {
    LogCapture log("pexlor_desktop::shell");
    push_binds(*fixture.shell, ports);
    EXPECT_EQ(sent_ids(), (std::vector<std::vector<std::string>>{{}})) << "the first push sends, an empty list too";
    set_binds({make_bind("a", "text"), make_bind("b", "sound", "s.wav")});
    push_binds(*fixture.shell, ports);
    push_binds(*fixture.shell, ports);
    EXPECT_EQ(sent_ids(), (std::vector<std::vector<std::string>>{{"a", "b"}}));
    // The test creates no s.wav, yet the push logs nothing about it, unlike the missing image
    // further down.
    EXPECT_EQ(log.text(), "");
}

TEST_F(Binds, AnyChangedMemberSendsAgain) {
    const core::Bind base = make_bind("a", "text");
    using Change = void (*)(core::Bind&);
    // Each change touches one member of the same base bind, so a member left out of the key fails
    // under its own name. The asset case goes from no asset to an empty one, which the key must
    // tell apart.
    const std::pair<const char*, Change> changes[] = {
        {"favorite", [](core::Bind& b) { b.favorite = true; }},
        {"updatedAt", [](core::Bind& b) { b.updatedAt = 7; }},
        {"colour set", [](core::Bind& b) { b.color = "#ff0000"; }},
        {"text", [](core::Bind& b) { b.text = "\"quoted\""; }},
        {"volume", [](core::Bind& b) { b.volume = 0.25; }},
        {"asset", [](core::Bind& b) { b.asset = ""; }},
    };
    for (const auto& [name, change] : changes) {
        set_binds({base});
        push_binds(*fixture.shell, ports);
        // Called to drop the SetBinds of the base list, so the count of one below belongs to the
        // changed list alone.
        sent_ids();
        core::Bind changed = base;
        change(changed);
        set_binds({changed});
        push_binds(*fixture.shell, ports);
        EXPECT_EQ(sent_ids().size(), 1u) << name;
        EXPECT_NE(bind_list_key(std::vector{base}), bind_list_key(std::vector{changed})) << name;
    }
    EXPECT_EQ(bind_list_key({}), "[]");
}

TEST_F(Binds, AFailedBindIsLeftOutAndTheRestMoveUp) {
    // No missing.png is created, so decoding the middle bind fails while the list is being pushed.
    set_binds({make_bind("one", "text"), make_bind("two", "image", "missing.png"), make_bind("three", "text")});
    {
        LogCapture log("pexlor_desktop::shell");
        push_binds(*fixture.shell, ports);
        // Finding the text at position 0 makes this a prefix check; the reason after the colon is
        // left open. The word "bind" appears twice because make_bind puts it into the name as
        // well.
        EXPECT_EQ(log.text().rfind("warning could not decode bind bind two: ", 0), 0u) << log.text();
    }
    // The third bind's hotkey becomes id 101: it is second in the list.
    EXPECT_EQ(sent_ids(), (std::vector<std::vector<std::string>>{{"one", "three"}}));
    // The store still holds three binds although two were sent. The unchanged stored list must be
    // enough to stop this push, or the missing image would be decoded and warned about on each
    // one.
    LogCapture quiet("pexlor_desktop::shell");
    push_binds(*fixture.shell, ports);
    EXPECT_EQ(sent_ids().size(), 0u);
    EXPECT_EQ(quiet.text(), "") << "an unchanged list neither retries nor warns again";
}

class RecordingStarter final : public BindSoundStarter {
public:
    void spawn_sound_file(std::string path, float volume) override { started.push_back({std::move(path), volume}); }
    std::vector<std::pair<std::string, float>> started;
};

TEST_F(Binds, SoundBindsPlayTheirAssetAtTheirVolumeOrTheSettings) {
    struct Case {
        const char* name;
        core::Bind bind;
        double volume;
        std::optional<float> want;  // none: nothing starts
    };
    const auto sound = [](double volume, std::optional<std::string> asset = "s.wav") {
        core::Bind b = make_bind("id", "sound", std::move(asset));
        b.volume = volume;
        return b;
    };
    // With bindVolume at 0.8, the volumes 0, -1 and NaN all end as 0.8. NaN compares false with
    // every number, so a fallback written as volume <= 0 would let it through. The kind must match
    // exactly: "Sound" starts nothing.
    const Case cases[] = {
        {"own volume", sound(0.3), 0.3, 0.3f},
        {"volume 0 takes bindVolume", sound(0.0), 0.0, 0.8f},
        {"negative takes bindVolume", sound(-1.0), 0.0, 0.8f},
        {"NaN takes bindVolume", sound(std::nan("")), 0.0, 0.8f},
        {"above 1 passed on (the player clamps)", sound(1.5), 0.0, 1.5f},
        {"no asset", sound(0.3, std::nullopt), 0.0, std::nullopt},
        {"text bind", make_bind("id", "text"), 0.0, std::nullopt},
        {"image bind", make_bind("id", "image", "s.png"), 0.0, std::nullopt},
        {"kind in capitals", make_bind("id", "Sound", "s.wav"), 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        // Another sound bind stands first, so a lookup that ignored the id would start o.wav and
        // fail the path check.
        set_binds({make_bind("other", "sound", "o.wav"), c.bind});
        fixture.shell->store.lock()->data.settings.bindVolume = 0.8;
        RecordingStarter starter;
        play_bind_sound(*fixture.shell, "id", starter, ports);
        if (!c.want) {
            EXPECT_TRUE(starter.started.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(starter.started.size(), 1u) << c.name;
        EXPECT_EQ(starter.started[0].first, *core::asset_path("s.wav", ports)) << c.name;
        // The volume is stored as a double and handed over as a float, so 0.3 is compared with
        // float tolerance.
        EXPECT_FLOAT_EQ(starter.started[0].second, *c.want) << c.name;
    }
    RecordingStarter starter;
    play_bind_sound(*fixture.shell, "no such id", starter, ports);
    EXPECT_TRUE(starter.started.empty());
}

TEST_F(Binds, AStoredNameThatLeavesTheAssetsFolderPlaysNothing) {
    // A parent path, an absolute path, a subfolder and a device name. Windows treats nul as a
    // device even with an extension. Each must be refused before the starter is called, with the
    // stored name unchanged in the warning.
    for (const char* name : {"../store.json", "C:\\Windows\\win.ini", "sub/s.wav", "nul.wav"}) {
        set_binds({make_bind("id", "sound", name)});
        RecordingStarter starter;
        LogCapture log("pexlor_desktop::sound");
        play_bind_sound(*fixture.shell, "id", starter, ports);
        EXPECT_TRUE(starter.started.empty()) << name;
        EXPECT_EQ(log.text(), std::string("warning could not open sound file: ") + name + "\n");
    }
}

}  // namespace
}  // namespace binds_test
}  // namespace pexlor::desktop
