/*
 * Runs setup_app over fakes with a chosen tray, icon and start mode, then checks the order of
 * calls, the logs and what the bridge was given. SetupRun prepares the inputs in its constructor
 * and run() moves them into setup_app, so one object serves one run. In place of the bridge start
 * stands a lambda that notes the call, keeps the BridgeContext and can answer with an error. A
 * test sets what it needs, such as that error or an earlier application handle, between
 * construction and run().
 */
#include "desktop/app/setup_step.hpp"

#include <gtest/gtest.h>

#include "desktop/app/tests/app_test_support.hpp"
#include "system/tests/log_capture.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {
namespace setup_step_test {
namespace {

using namespace testing;
using pexlor::system::testing::LogCapture;
using Strings = std::vector<std::string>;

// The defaults are the ordinary start, so a test names just the fields in which its case differs.
struct SetupCase {
    bool with_tray = true;
    bool with_icon = true;
    bool start_minimized = false;
};

// One setup run over fakes; the bridge is not started, its context is kept.
class SetupRun {
public:
    explicit SetupRun(SetupCase options)
        : fixture(ShellOptions{.with_tray = false, .app_set = false}), context(test_context(options.with_icon)) {
        // The Shell itself is built without a tray in each case. This option decides whether setup
        // is handed one, and a null pointer stands for a tray that could not be made.
        tray = options.with_tray ? std::make_shared<FakeTrayService>(fixture.journal) : nullptr;
        // The sender stays with the test, while the receiver travels through the inputs to the
        // bridge. A wake sent later can thus prove that setup passed on this very channel.
        auto [sender, receiver] = system::make_channel<Wake>();
        wake_tx = std::move(sender);
        inputs = SetupInputs{.wake_rx = std::move(receiver),
                             .start_minimized = options.start_minimized,
                             .tray = tray,
                             .spawn_bridge = [this](BridgeContext bridge) -> std::expected<void, std::string> {
                                 // The call is noted and its context kept before an error is
                                 // returned, so a failed start can be examined like a good one.
                                 // The lambda holds this, so a SetupRun must stay where it was
                                 // built.
                                 fixture.journal->record("spawn bridge");
                                 this->bridge = std::move(bridge);
                                 if (bridge_error) return std::unexpected(*bridge_error);
                                 return {};
                             }};
    }

    void run() {
        WindowContext window{.windows = windows,
                             .app_context = context,
                             .shell = shared_shell(fixture),
                             .services = services,
                             .app = app};
        setup_app(window, std::move(inputs));
    }

    ShellFixture fixture;
    AppContext context;
    std::shared_ptr<FakeTrayService> tray;
    std::shared_ptr<FakeShellServices> services = journaled_services(fixture.journal);
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(fixture.journal);
    FakeWindows windows{fixture.journal};
    WakeSender wake_tx;
    // Left moved-from once setup has run.
    SetupInputs inputs;
    std::optional<BridgeContext> bridge;
    std::optional<std::string> bridge_error;
};

TEST(SetupStep, HandsTheApplicationToTheShellThenOpensTheWindowAndStartsTheBridge) {
    SetupRun setup({});
    // Of the two "task" entries expected below, the first comes from opening the window, for its
    // profile texts, and the second is the silent update check.
    setup.run();
    // The capture sync's overlay commands come before the window; this Shell has no tray.
    EXPECT_EQ(setup.fixture.journal->take(), (Strings{"SetHotkeys", "SetAudio", "tray icon 32x32", "create window main",
                                                      "task", "task", "spawn bridge"}));
    EXPECT_TRUE(setup.fixture.shell->audio.callback->lock()->has_value()) << "the frame sink is installed";
    ASSERT_NE(setup.fixture.shell->app.get(), nullptr);
    EXPECT_EQ(*setup.fixture.shell->app.get(), setup.app);
    ASSERT_TRUE(setup.bridge.has_value());
    EXPECT_EQ(setup.bridge->app_handle, setup.app);
    // Exact equality works because the fixture's clock is a fake: the first periodic check is due
    // six hours after the time it shows.
    EXPECT_EQ(setup.bridge->next_update_check, setup.fixture.clock->time + std::chrono::hours(6));
    EXPECT_EQ(setup.bridge->services, setup.services);
    // The bridge got the wake channel's receiver.
    notify_bridge(setup.wake_tx);
    EXPECT_TRUE(setup.bridge->wake_rx.try_recv().has_value());
}

TEST(SetupStep, KeepsTheFirstApplicationHandle) {
    SetupRun setup({});
    auto first = std::make_shared<FakeApp>(setup.fixture.journal);
    // Fills the slot before setup does. Setup brings its own handle, setup.app, and the check
    // shows that a later set does not replace the first.
    setup.fixture.shell->app.set(first);
    setup.run();
    EXPECT_EQ(*setup.fixture.shell->app.get(), first);
}

TEST(SetupStep, TheWindowAndItsIconFollowTheSettingsAndWhatExists) {
    // The window column is false in just one row: a minimised start with a tray. Take the tray
    // away and the same setting opens the window after all.
    const struct {
        const char* name;
        SetupCase options;
        bool window;
        const char* shell_error;
        const char* startup_error;
    } cases[] = {
        {"minimised start", {.start_minimized = true}, false, "", ""},
        // With no tray nothing could open it later.
        {"minimised start without a tray", {.with_tray = false, .start_minimized = true}, true,
         "error could not set the tray icon because the tray is unavailable\n", ""},
        {"no tray", {.with_tray = false}, true, "error could not set the tray icon because the tray is unavailable\n",
         ""},
        {"no icon", {.with_icon = false}, true, "", "error the configured default window icon is missing\n"},
    };
    for (const auto& c : cases) {
        SetupRun setup(c.options);
        // The captures keep apart by exact target: the rows without a tray expect a
        // "pexlor_desktop::shell" line and yet an empty "pexlor_desktop" log.
        LogCapture shell_log("pexlor_desktop::shell");
        LogCapture startup_log("pexlor_desktop");
        setup.run();
        EXPECT_EQ(setup.windows.open, c.window) << c.name;
        EXPECT_EQ(shell_log.text(), c.shell_error) << c.name;
        EXPECT_EQ(startup_log.text(), c.startup_error) << c.name;
        EXPECT_TRUE(setup.bridge.has_value()) << c.name << ": the rest still runs";
    }
}

TEST(SetupStep, ABridgeThatCannotStartIsLogged) {
    SetupRun setup({});
    setup.bridge_error = "out of threads";
    LogCapture startup_log("pexlor_desktop");
    setup.run();
    // Setup returns nothing, so this line is the one sign of the failure: the error is logged and
    // not passed on.
    EXPECT_EQ(startup_log.text(), "error could not start the bridge thread: out of threads\n");
}

TEST(SetupStep, TheSilentUpdateRunsOnTheApplicationsRuntime) {
    SetupRun setup({});
    std::function<void()> task;
    class TaskApp final : public AppHandle {
    public:
        explicit TaskApp(std::function<void()>& slot) : slot_(slot) {}
        void emit(std::string_view, const nlohmann::json&) override {}
        void emit_text(std::string_view, std::string) override {}
        void request_exit(int) override {}
        // Stores the task without running it, and a later one overwrites it. Setup spawns the
        // window's task first and the update check last, so the update check is what remains.
        void spawn_task(std::function<void()> task) override { slot_ = std::move(task); }
        void open_settings_window() override {}

    private:
        std::function<void()>& slot_;
    };
    auto app = std::make_shared<TaskApp>(task);
    WindowContext window{.windows = setup.windows,
                         .app_context = setup.context,
                         .shell = shared_shell(setup.fixture),
                         .services = setup.services,
                         .app = app};
    // Called directly, since run() would pass setup.app in place of the TaskApp.
    setup_app(window, std::move(setup.inputs));
    ASSERT_TRUE(task);
    // Drops what setup itself recorded, so that the next take() shows the task's work alone.
    setup.fixture.journal->take();
    task();
    EXPECT_EQ(setup.fixture.journal->take(), (Strings{"check_and_install_update(silent)"}));
}

}  // namespace
}  // namespace setup_step_test
}  // namespace pexlor::desktop
