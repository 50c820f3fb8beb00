/*
 * Drives the debounced saving of the store with a hand-moved clock and a real file, checking when
 * a write happens, which value it holds and what is logged or told when it fails. Changes are made
 * in the in-memory store, marked with schedule_save, and reach the disk through persist_if_due
 * once the clock has moved far enough, or at once through persist_store. The failure tests put a
 * plain file where the store's folder belongs, and read the outcome from the captured log and the
 * fixture's journal.
 */
#include "desktop/shell/persistence.hpp"

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "desktop/tests/support/shell_fixture.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::desktop {
namespace persistence_test {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;

// The bridge thread's save step on a 50 ms grid; the store file is taken
// away after each write so every write is seen.
struct Timeline {
    std::vector<int> schedules;  // ms
    std::vector<int> immediate;  // ms
    // The last tick is included, so it must lie at or past the last write a case expects; the 4 s
    // burst needs 5000 to reach its write at 4100.
    int end = 2000;
};

std::vector<int> every_100ms(int from, int to) {
    std::vector<int> times;
    for (int t = from; t <= to; t += 100) times.push_back(t);
    return times;
}

// Each tick makes the change, then the immediate save, then the due check, so a change at t can
// already be in a write at t. Thickness is set to t itself, which lets the saved number tell which
// change reached the disk. With no write, last_written_thickness keeps the caller's value.
std::vector<int> write_times(ShellFixture& fixture, const Timeline& timeline, double& last_written_thickness) {
    std::vector<int> writes;
    const std::filesystem::path file = core::platform::native_path(fixture.store_path);
    for (int t = 0; t <= timeline.end; t += 50) {
        if (std::ranges::count(timeline.schedules, t)) {
            fixture.shell->store.lock()->data.settings.thickness = t;
            schedule_save(*fixture.shell);
        }
        if (std::ranges::count(timeline.immediate, t)) persist_store(*fixture.shell);
        persist_if_due(*fixture.shell, fixture.clock->now());
        if (std::filesystem::exists(file)) {
            writes.push_back(t);
            const auto text = core::testing::read_text(fixture.store_path);
            last_written_thickness = nlohmann::json::parse(text)["settings"]["thickness"].get<double>();
            std::filesystem::remove(file);
        }
        fixture.clock->advance(50ms);
    }
    return writes;
}

TEST(DebouncedSave, WritesOnceTheBurstHasSettled) {
    struct Case {
        const char* name;
        Timeline timeline;
        std::vector<int> want_writes;
        double want_thickness;
    };
    // A write falls due 400 ms after the last change, or 2000 ms after the first of its burst,
    // whichever comes sooner. With calls up to 4000, the write at 2000 takes that tick's change
    // along, the next burst starts at 2100, and 2100 + 2000 = 4100 comes before 4000 + 400 = 4400.
    // An immediate save also drops the pending one: schedule and save at 100 give no second write
    // at 500.
    const Case cases[] = {
        {"ten calls 100 ms apart", {{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, {}}, {1300}, 900},
        {"one call", {{100}, {}}, {500}, 100},
        {"schedule then save at once", {{100}, {100}}, {100}, 100},
        {"a call after the write schedules again", {{0, 600}, {}}, {400, 1000}, 600},
        // A slider held moving: written 2 s after the first change of each burst.
        {"calls every 100 ms for 4 s", {every_100ms(0, 4000), {}, 5000}, {2000, 4100}, 4000},
        {"an immediate save starts the next burst", {every_100ms(0, 3000), {1000}, 5000}, {1000, 3100}, 3000},
    };
    for (const Case& c : cases) {
        ShellFixture fixture;
        double thickness = -1;
        EXPECT_EQ(write_times(fixture, c.timeline, thickness), c.want_writes) << c.name;
        EXPECT_EQ(thickness, c.want_thickness) << c.name;
        EXPECT_FALSE(fixture.shell->save_pending.load()) << c.name;
    }
}

// A store whose folder cannot be made: a file stands where it should be.
struct BlockedStore {
    explicit BlockedStore(core::testing::ScratchFolder& folder)
        : blocker(folder.file("blocker")), path(folder.file("blocker") + "/pexlor-store.json") {
        core::testing::write_text(blocker, "in the way");
    }
    // Runs a real save to get the platform's own wording, so no system message is spelled out
    // here. It reads the error without checking for one, so call it only while the blocker is in
    // place.
    std::string error() const { return core::save_store(core::Store{path, {}, std::nullopt}).error(); }
    std::string blocker;
    std::string path;
};

std::vector<std::string> notices(ShellFixture& fixture) {
    std::vector<std::string> messages;
    for (const auto& emission : fixture.journal->emissions())
        if (emission.event == "notice") messages.push_back(emission.payload.at("message"));
    return messages;
}

TEST(DebouncedSave, AFailedWriteIsLoggedAndNotRetried) {
    core::testing::ScratchFolder folder;
    BlockedStore blocked(folder);
    ShellFixture fixture({.store_path = blocked.path});
    fixture.set_app();
    system::testing::LogCapture log("pexlor_desktop::shell");
    fixture.shell->store.lock()->data.settings.gap = 7;
    schedule_save(*fixture.shell);
    int writes = 0;
    for (int t = 0; t < 2000; t += 50) {
        // A failed attempt counts as a write too, so a sum of 1 over 40 ticks shows the failure
        // cleared the pending save instead of leaving it due on the next tick.
        writes += persist_if_due(*fixture.shell, fixture.clock->now()) ? 1 : 0;
        fixture.clock->advance(50ms);
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(log.text(), "warning could not save the store: " + blocked.error() + "\n");
    EXPECT_EQ(fixture.shell->store.lock()->data.settings.gap, 7);  // the change stays in memory
    EXPECT_EQ(notices(fixture), std::vector<std::string>{"Could not save the store: " + blocked.error()});
}

TEST(DebouncedSave, NumbersSavedAsTheirDefaultsAreNamedInOneWarning) {
    ShellFixture fixture;
    system::testing::LogCapture log("pexlor_desktop::shell");
    persist_store(*fixture.shell);
    EXPECT_EQ(log.text(), "");
    core::Bind bind = core::default_bind();
    // JSON has no way to write infinity, so the save has to put another number in its place.
    bind.scale = std::numeric_limits<double>::infinity();
    fixture.shell->store.lock()->data.binds = {bind};
    persist_store(*fixture.shell);
    EXPECT_EQ(log.text(), "warning numbers that are not finite were saved as their defaults: binds[0].scale\n");
}

TEST(DebouncedSave, OneNoticePerRunOfFailures) {
    core::testing::ScratchFolder folder;
    BlockedStore blocked(folder);
    ShellFixture fixture({.store_path = blocked.path});
    // Taken while the blocker still stands, since error() needs a save that fails.
    const std::string notice = "Could not save the store: " + blocked.error();

    persist_store(*fixture.shell);  // before `app`: logged, nothing emitted, the window is told later
    fixture.set_app();
    persist_store(*fixture.shell);
    persist_store(*fixture.shell);
    EXPECT_EQ(notices(fixture), std::vector<std::string>{notice});

    // With the file gone the folder can be made, and the successful save ends the run of failures,
    // so the next failure is told again.
    std::filesystem::remove(core::platform::native_path(blocked.blocker));
    persist_store(*fixture.shell);
    EXPECT_TRUE(std::filesystem::exists(core::platform::native_path(blocked.path)));
    persist_store(*fixture.shell);

    // The blocker's path is now a folder with the store in it, which a plain remove would refuse.
    std::filesystem::remove_all(core::platform::native_path(blocked.blocker));
    core::testing::write_text(blocked.blocker, "in the way again");
    persist_store(*fixture.shell);
    persist_store(*fixture.shell);
    EXPECT_EQ(notices(fixture), (std::vector<std::string>{notice, notice}));
}

}  // namespace
}  // namespace persistence_test
}  // namespace pexlor::desktop
