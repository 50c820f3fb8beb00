// The pieces that carry the window's and the process's life: the window's
// presence read from its streams, the main thread's task loop, the run
// events, and the crash hook.
#include <gtest/gtest.h>

#include <thread>

#include "desktop/app/crash_hook.hpp"
#include "desktop/app/run_events.hpp"
#include "desktop/app/task_loop.hpp"
#include "desktop/app/tests/app_test_support.hpp"
#include "desktop/app/window_presence.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {
namespace lifecycle_test {
namespace {

using namespace std::chrono_literals;
using State = WindowPresence::State;
using Change = WindowPresence::Change;

// A fixed instant from which the tests count. WindowPresence is handed its times as arguments, so
// seconds pass here without any waiting.
const WindowPresence::Instant t0{std::chrono::seconds(100)};

TEST(WindowPresence, ExistsFromLaunchUntilItsStreamsStayClosed) {
    WindowPresence presence;
    EXPECT_FALSE(presence.exists());
    presence.launched(t0);
    EXPECT_EQ(presence.state(), State::launching);
    presence.stream_opened();
    EXPECT_EQ(presence.state(), State::open);
    // An open window waits for nothing, so the deadline set at launch has to be gone once a stream
    // opens.
    EXPECT_EQ(presence.deadline(), std::nullopt);
    presence.stream_closed(t0 + 10s);
    EXPECT_EQ(presence.state(), State::reconnecting);
    EXPECT_TRUE(presence.exists());
    EXPECT_EQ(presence.tick(t0 + 11s), Change::none);
    // The last stream closed at 10 s and the grace period is two seconds, its end included: 11 s
    // is still quiet, and a tick at exactly 12 s asks for the close.
    EXPECT_EQ(presence.tick(t0 + 12s), Change::close_requested);
    EXPECT_FALSE(presence.exists());
    EXPECT_EQ(presence.tick(t0 + 20s), Change::none) << "one close request only";
}

TEST(WindowPresence, AReloadThatReconnectsInTimeIsNoClose) {
    WindowPresence presence;
    presence.launched(t0);
    presence.stream_opened();
    presence.stream_closed(t0 + 1s);
    presence.stream_opened();
    // The close at 1 s would have fallen due at 3 s. The new stream cancelled it, so a tick at 5 s
    // finds nothing to report.
    EXPECT_EQ(presence.tick(t0 + 5s), Change::none);
    EXPECT_EQ(presence.state(), State::open);
}

TEST(WindowPresence, OnlyTheLastStreamClosingCounts) {
    WindowPresence presence;
    presence.launched(t0);
    presence.stream_opened();
    presence.stream_opened();
    presence.stream_closed(t0);
    // Streams are counted: two opened and one closed leaves one, so no grace period has begun. It
    // starts with the second close, which makes the tick at 2 s fire.
    EXPECT_EQ(presence.state(), State::open);
    presence.stream_closed(t0);
    EXPECT_EQ(presence.tick(t0 + 2s), Change::close_requested);
}

TEST(WindowPresence, AWindowThatNeverConnectsIsGoneAfterThirtySeconds) {
    WindowPresence presence;
    presence.launched(t0);
    EXPECT_EQ(presence.tick(t0 + 29s), Change::none);
    // Counted from the launch, with the thirtieth second included. The result differs from
    // close_requested, so a caller can tell a failed start from a window the user closed.
    EXPECT_EQ(presence.tick(t0 + 30s), Change::connect_failed);
    EXPECT_FALSE(presence.exists());
}

TEST(WindowPresence, ADestroyedWindowsStreamsEndWithoutACloseRequest) {
    WindowPresence presence;
    presence.launched(t0);
    presence.stream_opened();
    presence.destroyed();
    // This close comes after destroyed(), so it must not start a grace period; the tick ten
    // seconds later would otherwise report a close for a window already let go.
    presence.stream_closed(t0);
    EXPECT_EQ(presence.tick(t0 + 10s), Change::none);
    EXPECT_FALSE(presence.exists());
    // A page that was already open connects at once on the next launch.
    presence.stream_opened();
    // The stream above was counted although no window existed, so launched() goes straight to open
    // and skips launching.
    presence.launched(t0 + 20s);
    EXPECT_EQ(presence.state(), State::open);
}

TEST(TaskLoop, RunsPostedTasksInOrderUntilQuit) {
    TaskLoop loop;
    std::vector<int> ran;
    std::thread poster([&] {
        // The index is captured by value because the task runs later on another thread, when the
        // loop variable has moved on.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.post([&ran, i] { ran.push_back(i); }));
        ASSERT_TRUE(loop.post([&] { loop.quit(5); }));
    });
    // Works whether the posts come before or after run() starts. Quit is itself a posted task, so
    // the three before it have run by then, and its argument becomes run()'s result.
    EXPECT_EQ(loop.run(), 5);
    poster.join();
    // Needs no lock: the tasks ran on this thread inside run(), and the poster thread merely
    // queued them.
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(loop.post([] {})) << "an ended loop takes no task";
}

TEST(TaskLoop, CallsItsTimerAtTheInstantItAsksFor) {
    TaskLoop loop;
    int calls = 0;
    const auto start = TaskLoop::Clock::now();
    const int code = loop.run([&](TaskLoop::Clock::time_point now) -> std::optional<TaskLoop::Clock::time_point> {
        // Two calls return an instant 20 ms ahead and the third ends the loop, so at least 2 x 20
        // = 40 ms must pass. There is no upper bound, since a busy machine may take longer.
        if (++calls == 3) {
            loop.quit(0);
            return std::nullopt;
        }
        return now + 20ms;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_GE(TaskLoop::Clock::now() - start, 40ms) << "the timer's instants were waited for";
}

TEST(RunEvents, ExitIsRefusedUntilTheUserQuits) {
    testing::ShellFixture fixture({.app_set = false});
    auto journal = fixture.journal;
    EXPECT_FALSE(on_run_event(fixture.shell.get(), RunEvent::exit_requested));
    fixture.shell->quitting = true;
    EXPECT_TRUE(on_run_event(fixture.shell.get(), RunEvent::exit_requested));
    // Asking to exit and exiting are separate events: the request just gets a yes or no, and the
    // clean-up waits for RunEvent::exit.
    EXPECT_EQ(journal->take(), std::vector<std::string>{}) << "a request runs no clean-up";
    EXPECT_TRUE(on_run_event(fixture.shell.get(), RunEvent::exit));
    EXPECT_EQ(journal->take(), std::vector<std::string>{"SetAudio"}) << "the shutdown hides the radar";
    EXPECT_EQ(fixture.pointer->restores, 1) << "and puts the pointer back";
    EXPECT_TRUE(on_run_event(nullptr, RunEvent::exit));
    EXPECT_EQ(journal->take(), std::vector<std::string>{}) << "no Shell, nothing to shut down";
}

// The restore runs on the failing thread before the handler that was there before.
TEST(CrashHookDeathTest, RestoresThePointerBeforeThePreviousHandler) {
    // The statement runs in a child process, so the replaced terminate handler cannot reach the
    // other tests. The pattern has both lines next to each other, which checks their order.
    EXPECT_DEATH(
        {
            std::set_terminate([] {
                // Installed before the crash hook, so that the hook finds this handler as the
                // previous one. It has to abort, because a terminate handler may not return.
                std::fputs("previous handler\n", stderr);
                std::abort();
            });
            install_crash_hook([] { std::fputs("pointer restored\n", stderr); });
            std::thread([] { std::terminate(); }).join();
        },
        "pointer restored\nprevious handler");
}

}  // namespace
}  // namespace lifecycle_test
}  // namespace pexlor::desktop
