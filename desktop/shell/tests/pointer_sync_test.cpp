// The pointer sync over a fake pointer service: what is built, when an
// unchanged design is skipped, how failures turn the feature off, and that
// a turn-off cannot be overtaken by an apply already under way.
#include "desktop/shell/pointer_sync.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/common/base64.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace pointer_sync_test {
namespace {

using testing::ShellFixture;
using testing::solid_profile;

// Two frames of side * side pixels at four bytes each, so side 16 gives 1024 bytes a frame. Each
// frame is filled with one shade, and the shades differ so the frames can't be taken for each
// other. The count is widened to size_t before it is multiplied.
core::Profile animated_profile(std::string id, std::uint32_t side) {
    auto profile = solid_profile(std::move(id), "Spin", side, side);
    profile.animation = core::Animation{};
    for (std::uint8_t shade : {0x40, 0xC0})
        profile.animation->frames.push_back(
            {core::base64_encode(std::vector<std::uint8_t>(std::size_t{side} * side * 4, shade)), 80});
    return profile;
}

// Holds one still profile, p1, and one animated, p2, with the cursor feature on. The change runs
// last, so a case can override what is set here; without it the cursor keeps its default source, a
// preset.
core::StoreData enabled_store(std::function<void(core::CursorSettings&)> change = {}) {
    core::StoreData data;
    data.profiles = {solid_profile("p1", "Still", 100, 100), animated_profile("p2", 16)};
    data.settings.cursor.enabled = true;
    if (change) change(data.settings.cursor);
    return data;
}

bool store_file_exists(ShellFixture& fixture) {
    return std::filesystem::exists(core::platform::native_path(fixture.store_path));
}

std::vector<std::uint32_t> variant_widths(const system::CursorPayload& payload) {
    std::vector<std::uint32_t> widths;
    for (const auto& variant : payload.variants) widths.push_back(variant.width);
    return widths;
}

// The second argument of apply_cursor forces an apply. Unforced, a design goes to the service only
// if its signature differs from the stored one or the service no longer has a custom pointer in
// place, so the counts below rise by one for each such reason.
TEST(PointerSync, AnUnchangedDesignIsBuiltButNotAppliedAgain) {
    ShellFixture fixture({.data = enabled_store()});
    auto& shell = *fixture.shell;
    apply_cursor(shell, false);
    apply_cursor(shell, false);
    EXPECT_EQ(fixture.pointer->applied.size(), 1u);

    // Restored by other means: the same design goes on again.
    fixture.pointer->active = false;
    apply_cursor(shell, false);
    EXPECT_EQ(fixture.pointer->applied.size(), 2u);

    // Only the size changes: the images are the same, the signature is not.
    shell.store.lock()->data.settings.cursor.size = 96;
    apply_cursor(shell, false);
    ASSERT_EQ(fixture.pointer->applied.size(), 3u);
    EXPECT_EQ(fixture.pointer->applied[2].frames, fixture.pointer->applied[1].frames);

    // Nothing has changed since the last apply, so the fourth one comes from the forcing alone.
    sync_cursor(shell);  // forced
    EXPECT_EQ(fixture.pointer->applied.size(), 4u);
    EXPECT_EQ(*shell.cursor_error.lock(), std::nullopt);
    EXPECT_TRUE(shell.cursor_signature.lock()->has_value());
}

TEST(PointerSync, StillPointersGetTheVariantSizesAndAnimatedOnesNone) {
    const struct {
        const char* name;
        std::function<void(core::CursorSettings&)> change;
        std::uint32_t side;
        std::vector<std::uint32_t> variants;
        std::size_t frames;
    } cases[] = {
        {"preset", {}, 128, {16, 24, 32, 48, 64, 96}, 1},
        {"still profile", [](auto& c) { c.source = "profile", c.profileId = "p1"; }, 128, {16, 24, 32, 48, 64, 96}, 1},
        {"animated profile", [](auto& c) { c.source = "profile", c.profileId = "p2"; }, 64, {}, 2},
    };
    for (const auto& c : cases) {
        ShellFixture fixture({.data = enabled_store(c.change)});
        // Set before the apply, as the sizes are worked out from these numbers: the still cases
        // come out 128 wide and the animated one 64, matching the last two.
        fixture.pointer->metrics = {32, 96, 32, 128, 64};
        apply_cursor(*fixture.shell, true);
        ASSERT_EQ(fixture.pointer->applied.size(), 1u) << c.name;
        const auto& payload = fixture.pointer->applied[0];
        EXPECT_EQ(payload.width, c.side) << c.name;
        EXPECT_EQ(payload.frames.size(), c.frames) << c.name;
        EXPECT_EQ(variant_widths(payload), c.variants) << c.name;
        // One delay per frame: a single 0 for a still pointer, 80 and 80 for the two frames of p2.
        const std::vector<std::uint32_t> delays(c.frames, c.frames == 2 ? 80 : 0);
        EXPECT_EQ(payload.delays, delays) << c.name;
    }
}

// The first argument joins the fixed candidates if it isn't one of them, as 40 does, and 32 isn't
// listed twice. Sizes equal to or above the second argument are left out, so with 64 both 64 and
// 72 go. Being smaller is not enough to be added: 8 against 16 still gives an empty list.
TEST(PointerSync, VariantSizesComeFromTheCandidatesBelowTheMainSize) {
    EXPECT_EQ(cursor_variant_sizes(32, 128), (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 96}));
    EXPECT_EQ(cursor_variant_sizes(40, 128), (std::vector<std::uint32_t>{16, 24, 32, 40, 48, 64, 96}));
    EXPECT_EQ(cursor_variant_sizes(72, 64), (std::vector<std::uint32_t>{16, 24, 32, 48}));
    EXPECT_EQ(cursor_variant_sizes(8, 16), (std::vector<std::uint32_t>{}));
}

// Both cases fail before the service is asked to apply anything. The feature is then switched off,
// the earlier design taken down, the store written at once, and the same text kept as cursor_error
// and sent as the notice. Only a deleted profile also resets the source and empties profileId; a
// bad preset leaves the chosen "p1" alone. The preset's name is reported in lower case.
TEST(PointerSync, ABuildFailureTurnsTheFeatureOffSavesAndTells) {
    const struct {
        const char* name;
        std::function<void(core::CursorSettings&)> change;
        std::string notice;
        bool source_reset;
    } cases[] = {
        {"deleted profile", [](auto& c) { c.source = "profile", c.profileId = "gone"; },
         "Could not build the custom cursor: The selected cursor design no longer exists.", true},
        {"unknown preset", [](auto& c) { c.preset = "Spiral", c.profileId = "p1"; },
         "Could not build the custom cursor: Unknown cursor preset: spiral", false},
    };
    for (const auto& c : cases) {
        ShellFixture fixture({.data = enabled_store(c.change)});
        fixture.set_app();
        // With no pointer in place and no signature stored there would be nothing to restore, and
        // the count of restores below would stay 0.
        fixture.pointer->active = true;  // an earlier design is in place
        apply_cursor(*fixture.shell, false);

        EXPECT_TRUE(fixture.pointer->applied.empty()) << c.name;
        EXPECT_EQ(fixture.pointer->restores, 1) << c.name;
        const auto cursor = fixture.shell->store.lock()->data.settings.cursor;
        EXPECT_FALSE(cursor.enabled) << c.name;
        EXPECT_EQ(cursor.source, "preset") << c.name;
        EXPECT_EQ(cursor.profileId.empty(), c.source_reset) << c.name;
        EXPECT_EQ(*fixture.shell->cursor_error.lock(), c.notice) << c.name;
        // The notice has to be the last thing emitted, after any state change sent on the way.
        EXPECT_EQ(fixture.journal->emissions().back().payload, (nlohmann::json{{"message", c.notice}})) << c.name;
        ASSERT_TRUE(store_file_exists(fixture)) << c.name;
        EXPECT_NE(core::testing::read_text(fixture.store_path).find("\"enabled\": false"), std::string::npos);
    }
}

// Here the design was built and only the service failed, so the profile stays selected and the
// user can switch the feature on again without choosing anew. The signature must be empty, or a
// later unforced apply could take the failed design for one already in place.
TEST(PointerSync, AnApplyErrorRestoresAndKeepsTheSource) {
    ShellFixture fixture({.data = enabled_store([](auto& c) { c.source = "profile", c.profileId = "p1"; })});
    fixture.set_app();
    fixture.pointer->apply_error = "Could not write x.tmp: disk full";
    apply_cursor(*fixture.shell, true);
    EXPECT_EQ(fixture.pointer->restores, 1);
    const auto cursor = fixture.shell->store.lock()->data.settings.cursor;
    EXPECT_FALSE(cursor.enabled);
    EXPECT_EQ(cursor.source, "profile");
    EXPECT_EQ(*fixture.shell->cursor_error.lock(),
              "Could not apply the custom cursor: Could not write x.tmp: disk full");
    EXPECT_FALSE(fixture.shell->cursor_signature.lock()->has_value());
}

// A failed restore is recorded in the service's own words, with no "Could not" prefix, and the
// signature is dropped all the same. The app is set, so a notice would have shown up in the
// journal had one been sent.
TEST(PointerSync, TurningOffRestoresAndRecordsARestoreErrorWithoutANotice) {
    ShellFixture fixture({.data = enabled_store()});
    fixture.set_app();
    auto& shell = *fixture.shell;
    apply_cursor(shell, false);
    shell.store.lock()->data.settings.cursor.enabled = false;
    fixture.pointer->restore_error = "could not reload the Windows cursor scheme: 0x80070005";
    apply_cursor(shell, false);
    EXPECT_EQ(fixture.pointer->restores, 1);
    EXPECT_EQ(*shell.cursor_error.lock(), "could not reload the Windows cursor scheme: 0x80070005");
    EXPECT_FALSE(shell.cursor_signature.lock()->has_value());
    for (const auto& emission : fixture.journal->emissions()) EXPECT_NE(emission.event, "notice");

    // Nothing in place and no signature: no restore, the error is cleared.
    fixture.pointer->active = false;
    apply_cursor(shell, false);
    EXPECT_EQ(fixture.pointer->restores, 1);
    EXPECT_EQ(*shell.cursor_error.lock(), std::nullopt);
}

// The result tells whether the call switched the feature off: false when it was off already, true
// when it did so and saved, and an error if the service failed. The last call shows that a restore
// is still tried with the feature off and no signature left, and that its error is both returned
// and recorded.
TEST(PointerSync, RestoreSavesOnlyWhenItTurnedTheFeatureOff) {
    ShellFixture off;
    EXPECT_EQ(restore_cursor(*off.shell), false);
    EXPECT_FALSE(store_file_exists(off));

    ShellFixture on({.data = enabled_store()});
    apply_cursor(*on.shell, false);
    EXPECT_EQ(restore_cursor(*on.shell), true);
    EXPECT_TRUE(store_file_exists(on));
    EXPECT_FALSE(on.shell->store.lock()->data.settings.cursor.enabled);
    EXPECT_FALSE(on.shell->cursor_signature.lock()->has_value());

    on.pointer->restore_error = "access denied";
    EXPECT_EQ(restore_cursor(*on.shell).error(), "access denied");
    EXPECT_EQ(*on.shell->cursor_error.lock(), "access denied");
}

// The old fault: an apply that began before a turn-off finished after it and
// put the custom pointer back while the feature was off.
TEST(PointerSync, ATurnOffWaitsForAnApplyUnderWay) {
    ShellFixture fixture({.data = enabled_store()});
    auto& shell = *fixture.shell;
    // Declared after the fixture so that it is destroyed first: the future of std::async waits for
    // its task, which uses the shell, and the shell must outlive it.
    std::future<std::expected<bool, std::string>> turn_off;
    fixture.pointer->on_apply = [&] {
        // One turn-off is enough. Replacing a future whose task still runs would wait for that
        // task, which is itself waiting for this apply to end.
        if (turn_off.valid()) return;
        // The async policy is needed to get a second thread; a deferred task would not start until
        // get(), long after the apply. The wait that follows must have a limit, because the
        // turn-off can't finish before this callback returns.
        turn_off = std::async(std::launch::async, [&] { return restore_cursor(shell); });
        // Time for the turn-off to overtake, were it not held back.
        (void)turn_off.wait_for(std::chrono::milliseconds(200));
    };
    apply_cursor(shell, false);
    ASSERT_TRUE(turn_off.valid());
    // True means the turn-off found the feature still on when its turn came. The checks after it
    // must wait for this get(), as the other thread may still be at work when apply_cursor
    // returns.
    EXPECT_EQ(turn_off.get(), true) << "it restored the pointer the apply had put in place";
    EXPECT_FALSE(fixture.pointer->active);
    EXPECT_FALSE(shell.store.lock()->data.settings.cursor.enabled);
    EXPECT_FALSE(shell.cursor_signature.lock()->has_value());
}

// On exit a failed restore is only logged. The feature stays enabled in the settings, unlike after
// restore_cursor, which switches it off and saves.
TEST(PointerSync, ExitRestoresWithoutTouchingTheSettings) {
    ShellFixture fixture({.data = enabled_store()});
    apply_cursor(*fixture.shell, false);
    fixture.pointer->restore_error = "denied";
    system::testing::LogCapture log("pexlor_desktop::shell");
    restore_cursor_on_exit(*fixture.shell);
    EXPECT_EQ(fixture.pointer->restores, 1);
    EXPECT_TRUE(fixture.shell->store.lock()->data.settings.cursor.enabled);
    EXPECT_NE(log.text().find("warning could not restore the default cursor on exit: denied\n"), std::string::npos);
}

}  // namespace
}  // namespace pointer_sync_test
}  // namespace pexlor::desktop
