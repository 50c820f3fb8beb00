/*
 * Drives the config window's open, close and release paths against fakes and checks the journal of
 * calls, the window log and the Shell's own flags. A test builds a WindowContext from the
 * fixture's members and hands it to create_config_window, on_main_window_event or
 * release_config_window. The fakes write to one shared journal, so a comparison fails on a
 * missing, extra or misplaced call, whichever fake it came from. Two derived fixtures take away
 * the icon or the tray before anything is built.
 */
#include "desktop/app/config_window.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/app/tests/app_test_support.hpp"
#include "system/tests/log_capture.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {
namespace config_window_test {
namespace {

using namespace testing;
using pexlor::system::testing::LogCapture;
using Strings = std::vector<std::string>;

class ConfigWindowTest : public ::testing::Test {
protected:
    // The tray and icon choices are constructor arguments because the Shell and the AppContext are
    // built in the initialiser list, too early for a test body to change them.
    explicit ConfigWindowTest(bool with_tray = true, bool with_icon = true)
        : fixture(ShellOptions{.with_tray = with_tray, .app_set = false}), context(test_context(with_icon)) {}

    // Tests read windows.open and windows.last_options afterwards and compare the icon by address,
    // so the context has to refer to the fixture's members and not to copies.
    WindowContext window_context() {
        return WindowContext{.windows = windows,
                             .app_context = context,
                             .shell = shared_shell(fixture),
                             .services = services,
                             .app = app};
    }
    void set_minimize_to_tray(bool on) { fixture.shell->store.lock()->data.settings.minimizeToTray = on; }
    // The file's existence is the whole proof, not its content, so a test that closes the window
    // more than once must delete the file in between.
    bool store_written() const { return std::filesystem::exists(fixture.store_path); }

    // Has to stay the first member: the initialisers of services, app and windows read
    // fixture.journal, and members are built in the order they are declared.
    ShellFixture fixture;
    AppContext context;
    std::shared_ptr<FakeShellServices> services = journaled_services(fixture.journal);
    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(fixture.journal);
    FakeWindows windows{fixture.journal};
    // Reading text() does not empty the capture, unlike the journal's take(), so later checks in a
    // test still see the earlier lines.
    LogCapture log{"pexlor_desktop::window"};
};

TEST_F(ConfigWindowTest, CreatesTheWindowOnceThenBringsItForward) {
    auto window = window_context();
    create_config_window(window);
    ASSERT_TRUE(windows.last_options.has_value());
    EXPECT_EQ(windows.last_options->title, "Pexlor v1.1.7");
    EXPECT_EQ(windows.last_options->width, 1180u);
    EXPECT_EQ(windows.last_options->height, 780u);
    EXPECT_EQ(windows.last_options->min_width, 860u);
    EXPECT_EQ(windows.last_options->min_height, 560u);
    // Compared by address: the options point at the icon inside the AppContext, which therefore
    // has to outlive their use.
    EXPECT_EQ(windows.last_options->icon, &*context.default_window_icon);
    EXPECT_EQ(log.text(), "info config window created\n");

    create_config_window(window);
    // One take() covers both calls. The first call gives "create window main" and "task", the
    // second gives just "bring forward main".
    EXPECT_EQ(fixture.journal->take(), (Strings{"create window main", "task", "bring forward main"}))
        << "a new window's profile texts are made on a task, once";
    EXPECT_EQ(log.text(), "info config window created\n") << "bringing forward logs nothing";
}

TEST_F(ConfigWindowTest, ANewWindowsProfileTextsAreMadeBeforeItsFirstStateGet) {
    fixture.shell->store.lock()->data.profiles.edit().resize(3);
    for (int i = 0; i < 3; ++i) fixture.shell->store.lock()->data.profiles.edit()[i].id = "p" + std::to_string(i);
    // Keeps the posted task in app->tasks, so the test can count it and choose the moment it runs.
    app->keep_tasks = true;
    auto window = window_context();
    create_config_window(window);
    ASSERT_EQ(app->tasks.size(), 1u);
    app->tasks.front()();
    // Three profiles give three encoded texts. The snapshot below then finds them in the cache and
    // its own count is 0; a count of 3 there would mean the task's work was wasted.
    EXPECT_EQ(fixture.shell->profile_texts.lock()->last_encoded(), 3u);
    (void)state_snapshot_parts(*fixture.shell);
    EXPECT_EQ(fixture.shell->profile_texts.lock()->last_encoded(), 0u) << "the first snapshot encodes nothing";
}

TEST_F(ConfigWindowTest, AFailedCreationIsLoggedAndTheNextOpenTriesAgain) {
    windows.create_error = "no browser";
    auto window = window_context();
    create_config_window(window);
    EXPECT_EQ(log.text(), "error could not create the config window: no browser\n");
    // The failed attempt must not leave the window marked as open, or this second call would try
    // to bring forward a window that does not exist.
    windows.create_error.reset();
    create_config_window(window);
    EXPECT_TRUE(windows.open);
}

class ConfigWindowWithoutIcon : public ConfigWindowTest {
protected:
    ConfigWindowWithoutIcon() : ConfigWindowTest(true, false) {}
};

TEST_F(ConfigWindowWithoutIcon, OpensWithoutTheIconRatherThanNever) {
    auto window = window_context();
    create_config_window(window);
    EXPECT_TRUE(windows.open);
    ASSERT_TRUE(windows.last_options.has_value());
    EXPECT_EQ(windows.last_options->icon, nullptr);
    // The order matters too: the missing icon is reported first, and creation goes on with a null
    // icon pointer.
    EXPECT_EQ(log.text(), "error the configured default window icon is missing\ninfo config window created\n");
}

TEST_F(ConfigWindowTest, CloseWithMinimizeToTrayWritesTheStoreAndReleasesTheWindow) {
    set_minimize_to_tray(true);
    // Setting the flag by hand stands for an open window without running the create path, whose
    // entries would otherwise be in the journal.
    windows.open = true;
    fixture.shell->audio_view_active = true;
    auto window = window_context();
    on_main_window_event(window, "main", WindowEvent::close_requested);
    EXPECT_TRUE(store_written());
    EXPECT_FALSE(fixture.shell->audio_view_active.load());
    EXPECT_EQ(fixture.journal->take(), (Strings{"SetHotkeys", "tray 000", "SetAudio", "destroy window main"}))
        << "capture synced, then the window released";
    EXPECT_EQ(log.text(), "info config window destroyed; webview released\n");
    EXPECT_FALSE(fixture.shell->quitting.load()) << "the process stays in the tray";
}

// Nothing reads the profile texts while no window is open: they go with it.
TEST_F(ConfigWindowTest, AReleasedWindowTakesTheProfileTextsWithIt) {
    set_minimize_to_tray(true);
    windows.open = true;
    fixture.shell->store.lock()->data.profiles = {core::Profile{.id = "a", .name = "A"}, core::Profile{.id = "b", .name = "B"}};
    prepare_profile_texts(*fixture.shell);
    // Asks the cache for the texts again and returns how many were reused and how many encoded by
    // that very call. For two profiles (2, 0) means the cache was full and (0, 2) that it had been
    // emptied. The store stays locked during the call because texts_for reads its profiles.
    const auto texts_now = [&] {
        auto store = fixture.shell->store.lock();
        auto cache = fixture.shell->profile_texts.lock();
        (void)cache->texts_for(store->data.profiles);
        return std::pair(cache->last_reused(), cache->last_encoded());
    };
    // Typed as size_t so that the std::pair built from it has the same type as the pair the lambda
    // returns.
    const std::size_t count = 2;
    EXPECT_EQ(texts_now(), std::pair(count, std::size_t{0})) << "kept while the window is open";
    auto window = window_context();
    on_main_window_event(window, "main", WindowEvent::close_requested);
    EXPECT_EQ(texts_now(), std::pair(std::size_t{0}, count)) << "made anew for the next window";
}

TEST_F(ConfigWindowTest, CloseWithoutMinimizeToTrayOnlyHidesTheAudioView) {
    set_minimize_to_tray(false);
    windows.open = true;
    fixture.shell->audio_view_active = true;
    auto window = window_context();
    on_main_window_event(window, "main", WindowEvent::close_requested);
    EXPECT_FALSE(store_written());
    EXPECT_FALSE(fixture.shell->audio_view_active.load());
    // The same capture sync as with minimizeToTray on, but with no "destroy window main" after it:
    // this path leaves the window to close without the handler's help.
    EXPECT_EQ(fixture.journal->take(), (Strings{"SetHotkeys", "tray 000", "SetAudio"})) << "capture synced";
    EXPECT_EQ(log.text(), "");
}

TEST_F(ConfigWindowTest, EventsThatAreNotMainsCloseOrComeWhileQuittingDoNothing) {
    // With the setting on and a window open, a wrongly accepted event would leave journal entries
    // and a store file. That gives the empty results below their meaning.
    set_minimize_to_tray(true);
    windows.open = true;
    auto window = window_context();
    on_main_window_event(window, "other", WindowEvent::close_requested);
    on_main_window_event(window, "main", WindowEvent::other);
    // Set after the first two events, so those are turned down for their label and their kind, and
    // the third purely because the program is quitting.
    fixture.shell->quitting = true;
    on_main_window_event(window, "main", WindowEvent::close_requested);
    EXPECT_EQ(fixture.journal->take(), Strings{});
    EXPECT_FALSE(store_written());
}

TEST_F(ConfigWindowTest, ReleaseWithoutAWindowOnlyHidesTheAudioView) {
    fixture.shell->audio_view_active = true;
    auto window = window_context();
    // No window was marked open here, so the release stops after the capture sync: nothing is
    // destroyed and no log line claims it.
    release_config_window(window);
    EXPECT_FALSE(fixture.shell->audio_view_active.load());
    EXPECT_EQ(fixture.journal->take(), (Strings{"SetHotkeys", "tray 000", "SetAudio"})) << "capture synced";
    EXPECT_EQ(log.text(), "");
}

class ConfigWindowWithoutTray : public ConfigWindowTest {
protected:
    ConfigWindowWithoutTray() : ConfigWindowTest(false, true) {}
};

// Nothing could reach the process afterwards, whatever minimizeToTray says.
TEST_F(ConfigWindowWithoutTray, ACloseIsQuit) {
    for (const bool minimize : {true, false}) {
        set_minimize_to_tray(minimize);
        // The first round leaves quitting set, and a close that comes while quitting is ignored,
        // so without this reset the second round would do nothing.
        fixture.shell->quitting = false;
        // Removes the first round's file, which would otherwise satisfy store_written() in the
        // second. Removing a file that is not there is no error, so the first round passes through
        // as well.
        std::filesystem::remove(fixture.store_path);
        auto window = window_context();
        on_main_window_event(window, "main", WindowEvent::close_requested);
        EXPECT_TRUE(fixture.shell->quitting.load()) << minimize;
        EXPECT_TRUE(store_written()) << minimize;
        // The shutdown's radar hidden, then the exit.
        EXPECT_EQ(fixture.journal->take(), (Strings{"SetAudio", "exit 0"})) << minimize;
    }
}

}  // namespace
}  // namespace config_window_test
}  // namespace pexlor::desktop
