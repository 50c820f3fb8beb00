/*
 * Checks how turning the magnifier on or off picks a capture window, and which payload, notice and
 * tray update follow. An automatic source takes the focused window and may turn on without one; a
 * named source needs its window. Tests set the source in the store, call set_switch,
 * push_magnifier or resolve_magnifier_source, and read the journal. The chosen handle lives in
 * magnifier_target and the on state in magnifier_active, both kept between calls, so a test that
 * repeats a switch depends on what the previous one left.
 */
#include "desktop/shell/magnifier_activation.hpp"

#include <gtest/gtest.h>

#include "desktop/shell/publication.hpp"
#include "desktop/shell/switches.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace magnifier_activation_test {
namespace {

using testing::ShellFixture;
using Entries = std::vector<std::string>;

const char* const kNamedMissing = "The selected capture window isn't open. Pick another window in Settings.";
const char* const kFocusHint = "Focus the window you want to magnify \u2014 the lens will pick it up.";

class MagnifierActivation : public ::testing::Test {
protected:
    // Two candidates, so a test can tell the right window from just any window. Game is
    // windows[0], which later tests change by index.
    MagnifierActivation() {
        fx.set_app();
        fx.windows->add({.handle = 10, .title = u"Game"});
        fx.windows->add({.handle = 20, .title = u"Editor"});
    }
    // The store guard ends on return, before the test calls into the shell, which reads these
    // settings itself.
    void source(std::string id, std::string name = {}) {
        auto store = fx.shell->store.lock();
        store->data.settings.magnifierSourceId = std::move(id);
        store->data.settings.magnifierSourceName = std::move(name);
    }
    // The SetMagnifier payloads sent since the last call.
    std::vector<overlay::MagnifierSettings> sent() {
        std::vector<overlay::MagnifierSettings> out;
        for (auto& command : fx.journal->take_commands())
            if (auto* m = std::get_if<overlay::command::SetMagnifier>(&command)) out.push_back(m->settings);
        return out;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& e : fx.journal->emissions())
            if (e.event == kNoticeEvent) out.push_back(e.payload.at("message").get<std::string>());
        return out;
    }

    ShellFixture fx;
};

TEST_F(MagnifierActivation, AutomaticModeTakesTheFocusedCandidate) {
    for (const char* id : {"", "auto:focused"}) {
        // The stored name says Editor but Game has the focus. The expected target 10, not 20,
        // shows that automatic mode ignores the name.
        source(id, "Editor");
        // Both rounds share one fixture, so the on state and the handle are cleared, or the second
        // round could pass on what the first one left.
        fx.shell->magnifier_active = false;
        *fx.shell->magnifier_target.lock() = std::nullopt;
        fx.windows->foreground = 10;
        set_switch(*fx.shell, Switch::magnifier, true);
        const auto payloads = sent();
        ASSERT_EQ(payloads.size(), 1u) << id;
        EXPECT_TRUE(payloads[0].enabled && payloads[0].autoFocused) << id;
        EXPECT_EQ(payloads[0].target, 10u) << id;
        EXPECT_TRUE(fx.shell->magnifier_active.load());
    }
    EXPECT_TRUE(notices().empty());
}

TEST_F(MagnifierActivation, AutomaticModeWithoutAWindowTurnsOnAndWaits) {
    source("auto:focused");
    fx.windows->windows[0].tool = true;  // focused but not capturable
    fx.windows->foreground = 10;
    set_switch(*fx.shell, Switch::magnifier, true);
    EXPECT_EQ(notices(), Entries{kFocusHint});
    const auto payloads = sent();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_TRUE(payloads[0].enabled && payloads[0].autoFocused);
    // The lens is on without a target here. In named mode a missing window leaves the magnifier
    // unchanged instead.
    EXPECT_EQ(payloads[0].target, std::nullopt);
    EXPECT_TRUE(fx.shell->magnifier_active.load());
}

TEST_F(MagnifierActivation, NamedModeFindsStaleAndMissingWindows) {
    source("Game", "Game");
    set_switch(*fx.shell, Switch::magnifier, true);
    auto payloads = sent();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_TRUE(payloads[0].enabled);
    EXPECT_FALSE(payloads[0].autoFocused);
    EXPECT_EQ(payloads[0].target, 10u);

    // Renamed but still a window: the previous handle stays.
    fx.windows->windows[0].title = u"Game - paused";
    // The title no longer matches the stored name, but handle 10 is still open. Asking for on
    // again while already on repeats the lookup.
    set_switch(*fx.shell, Switch::magnifier, true);
    payloads = sent();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0].target, 10u);

    system::testing::LogCapture log("pexlor_desktop::shell");
    // With the window closed, neither the title nor the old handle leads anywhere. The target is
    // cleared, nothing is pushed, and the user gets a notice.
    fx.windows->close(10);
    fx.shell->magnifier_active = false;
    fx.journal->take();
    set_switch(*fx.shell, Switch::magnifier, true);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(fx.shell->magnifier_active.load());  // unchanged
    EXPECT_EQ(*fx.shell->magnifier_target.lock(), std::nullopt);
    EXPECT_EQ(notices(), Entries{kNamedMissing});
    EXPECT_EQ(log.text(), "warning magnifier requested with no usable capture source\n");
}

TEST_F(MagnifierActivation, TurningOffAlwaysPushesInOrderWithoutANotice) {
    source("Gone", "Gone");
    fx.shell->magnifier_active = true;
    fx.journal->take();
    set_switch(*fx.shell, Switch::magnifier, false);
    const auto entries = fx.journal->take();
    // At least three entries are needed for the index checks below. The first two and the last are
    // fixed; what lies between them is left open.
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "SetMagnifier");
    EXPECT_EQ(entries[1], "SetStatus");
    EXPECT_EQ(entries.back(), "tray 000");
    EXPECT_TRUE(notices().empty());
}

TEST_F(MagnifierActivation, PushSwitchesANamedLensWithoutTargetOff) {
    source("Game", "Game");
    fx.shell->magnifier_active = true;
    // A Game window is open, but no handle was resolved before this call. The push doesn't look
    // one up: it sends the lens as disabled and clears the on state.
    push_magnifier(*fx.shell);
    const auto payloads = sent();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_FALSE(payloads[0].enabled);
    EXPECT_FALSE(fx.shell->magnifier_active.load());
}

TEST_F(MagnifierActivation, PayloadFieldsFromTheSettings) {
    const struct {
        const char* colour;
        const char* shape;
        // The expected value has alpha in the highest byte and red in the lowest, so #ff0000
        // becomes 0xFF0000FF and #00ff00 becomes 0xFF00FF00. Text that isn't a colour gives opaque
        // white. The shape is compared exactly, so "Square" with a capital is not square.
        core::RgbaColor ring;
        bool square;
    } cases[] = {
        {"#ff0000", "square", 0xFF0000FFu, true},
        {"not a colour", "circle", 0xFFFFFFFFu, false},
        {"#00ff00", "Square", 0xFF00FF00u, false},
    };
    for (const auto& c : cases) {
        {
            // The block releases the store lock before push_magnifier reads the same settings.
            auto store = fx.shell->store.lock();
            auto& s = store->data.settings;
            s.magnifierRingColor = c.colour;
            s.magnifierShape = c.shape;
            s.magnifierZoom = 3.5;
            s.magnifierSize = 120;
            s.magnifierFollowCursor = true;
        }
        push_magnifier(*fx.shell);
        const auto payloads = sent();
        ASSERT_EQ(payloads.size(), 1u);
        EXPECT_EQ(payloads[0].ringColour, c.ring) << c.colour;
        EXPECT_EQ(payloads[0].square, c.square) << c.shape;
        EXPECT_EQ(payloads[0].zoom, 3.5);
        EXPECT_EQ(payloads[0].size, 120);
        EXPECT_TRUE(payloads[0].followCursor);
    }
}

TEST_F(MagnifierActivation, ResolveLooksUpNamedSourcesOnly) {
    source("auto:focused", "Game");
    *fx.shell->magnifier_target.lock() = 99;
    // No window has handle 99, so any lookup would have replaced it. That it stays shows that an
    // automatic source is left alone.
    resolve_magnifier_source(*fx.shell);
    EXPECT_EQ(*fx.shell->magnifier_target.lock(), 99u);
    source("Editor", "Editor");
    resolve_magnifier_source(*fx.shell);
    EXPECT_EQ(*fx.shell->magnifier_target.lock(), 20u);
    // The target goes from 20 to none although the Editor window is still open. Keeping an earlier
    // handle, as in the renamed case above, is not part of this call.
    source("Closed", "Closed");
    resolve_magnifier_source(*fx.shell);
    EXPECT_EQ(*fx.shell->magnifier_target.lock(), std::nullopt);
}

}  // namespace
}  // namespace magnifier_activation_test
}  // namespace pexlor::desktop
