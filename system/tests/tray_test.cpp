/*
 * Drives the tray loop against a fake platform that lists its calls and plays back prepared
 * results. Window messages become clicks in a process-wide queue; a pass of the loop turns them
 * into actions on one channel, each followed by a notify, while commands reach the loop over a
 * second channel. Most loop tests call run_pass() themselves on the test's thread, so every step
 * has a fixed order. The handle tests at the end run the loop on a thread of its own through
 * spawn_tray_with and may rely on its final state only after shutdown() has joined it.
 */
#include "system/tray/tray_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "fake_tray_platform.hpp"
#include "log_capture.hpp"
#include "system/tray/tray_clicks.hpp"
#include "system/tray/tray_handle.hpp"

namespace pexlor::system {
namespace tray_test {
namespace {

using testing::FakeTrayPlatform;
using testing::LogCapture;

// Both numbers lie in 0xC000 to 0xFFFF, the range from which Windows gives out registered window
// messages, so they cannot collide with system messages such as WM_CLOSE.
constexpr TrayMessageIds kIds{.show_window = 0xC100, .taskbar_created = 0xC101};
// These arrive in the lparam of kTrayCallbackMessage and not as messages of their own.
constexpr std::uint64_t kLeftUp = 0x202, kLeftDouble = 0x203, kRightUp = 0x205, kContextMenu = 0x7B;

class TrayLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)take_tray_clicks();  // process-wide: start from an empty queue
        // The test keeps one end of each channel, the command sender and the action receiver; the
        // opposite ends wait in `ends` until start() hands them to the loop.
        auto [command_sender, command_receiver] = make_channel<TrayCommand>();
        auto [action_sender, action_receiver] = make_channel<TrayAction>();
        commands = std::move(command_sender);
        actions = std::move(action_receiver);
        ends = TrayThreadEnds{std::move(command_receiver), std::move(action_sender),
                              std::make_shared<const std::function<void()>>([this] {
                                  // Each action is on the channel before its wake-up.
                                  journal.push_back("notify");
                              }),
                              TrayChecks{.crosshair = true, .magnifier = false, .audioRadar = false}};
    }
    // As the thread does: the loop made, then its icon added.
    void start() {
        // `ends` is moved away here, so start() works once per test, and results the platform
        // should give during the start must be set before the call.
        loop = TrayLoop::start(platform, std::move(ends));
        ASSERT_TRUE(loop);
        loop->add_icon();
    }
    // Takes the actions off the channel in the order they were sent; a second call returns just
    // those sent since.
    std::vector<TrayAction> drain_actions() {
        std::vector<TrayAction> all;
        while (auto action = actions.try_recv()) all.push_back(*action);
        return all;
    }
    // One pass whose wait delivers these window messages.
    bool pass_with_messages(std::vector<std::pair<std::uint32_t, std::uint64_t>> messages) {
        // The fake runs this function when the loop waits, so the messages arrive in the middle of
        // the pass, after the commands already queued were applied. Tests that deliver clicks this
        // way run another pass before they look at the actions, so it does not matter on which
        // side of the wait the loop takes clicks.
        platform.pumps.push_back([messages] {
            TrayPumped pumped;
            for (auto [message, lparam] : messages) {
                // Clicks go into the process-wide queue as a side effect of this call; the
                // reappearance of the taskbar is the one outcome that has to be handed to the loop
                // in the result.
                if (handle_tray_window_message(message, lparam, kIds) == TrayWindowMessage::taskbar_created)
                    pumped.taskbar_created = true;
            }
            return pumped;
        });
        return loop->run_pass();
    }

    // The order of these members matters: `loop` is last and so destroyed first, and its end still
    // calls `platform`, which therefore has to outlive it, as does the `journal` that notify
    // writes to.
    FakeTrayPlatform platform;
    Sender<TrayCommand> commands;
    Receiver<TrayAction> actions;
    TrayThreadEnds ends;
    std::vector<std::string> journal;
    std::unique_ptr<TrayLoop> loop;
};

TEST_F(TrayLoopTest, StartMakesTheWindowAndShowsThePlaceholderWithItsTip) {
    start();
    // The whole list is compared, so an additional call or another order fails as well. Icons are
    // numbered from 1 as they are created, which makes the placeholder icon 1.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"module", "register class", "create window", "create icon 1",
                                                       "add 1 'Pexlor'"}));
    EXPECT_EQ(platform.icons.at(1), tray_placeholder_pixels());
    EXPECT_TRUE(loop->icon_shown());
}

// Without a module or a window start() returns null. A class that cannot be registered, a
// placeholder that cannot be made and an icon that cannot be added still leave a usable loop.
TEST_F(TrayLoopTest, StartFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeTrayPlatform&)> fail;
        bool starts;
        const char* record;
    };
    const Case cases[] = {
        {"module", [](auto& p) { p.module_error = "no module (0x8007007E)"; }, false,
         "error tray: GetModuleHandleW failed: no module (0x8007007E)\n"},
        {"window", [](auto& p) { p.window_error = "no window (0x80070578)"; }, false,
         "error tray: CreateWindowExW failed: no window (0x80070578)\n"},
        {"class", [](auto& p) { p.class_error = 1410u; }, true, "error tray: RegisterClassW failed: WIN32_ERROR(1410)\n"},
        {"placeholder", [](auto& p) { p.fail_icons = true; }, true, ""},
        {"add", [](auto& p) { p.add_results = {false}; }, true, "warning could not add the tray icon\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own platform, because an injected failure stays set on it.
        FakeTrayPlatform failing;
        c.fail(failing);
        // Made before start(), so it catches the records of the start and of add_icon() together.
        LogCapture log("pexlor_overlay::tray");
        auto [command_sender, command_receiver] = make_channel<TrayCommand>();
        auto [action_sender, action_receiver] = make_channel<TrayAction>();
        auto started = TrayLoop::start(failing, {std::move(command_receiver), std::move(action_sender), nullptr, {}});
        EXPECT_EQ(started != nullptr, c.starts);
        if (started) started->add_icon();
        // The full text is compared: a second record would fail the row, and the placeholder row
        // proves that its failure is not logged at all.
        EXPECT_EQ(log.text(), c.record);
    }
}

TEST_F(TrayLoopTest, PlaceholderFailureAddsTheIconWithoutAPicture) {
    // Must be set before start(), since the placeholder is created there.
    platform.fail_icons = true;
    start();
    // The tip still reaches the taskbar when there is no picture: the icon id is optional, and the
    // fake writes a missing one as "none".
    EXPECT_EQ(platform.calls.back(), "add none 'Pexlor'");
}

TEST_F(TrayLoopTest, EveryLeftClickAndHandOverGivesOneOpenSettingsAndOneWakeUp) {
    start();
    // A double click sends its release and its double click: two opens.
    ASSERT_TRUE(pass_with_messages({{kTrayCallbackMessage, kLeftUp}, {kTrayCallbackMessage, kLeftDouble}}));
    // A hand-over, the show_window message, counts like one left click, and the mouse move queues
    // nothing. With the two opens of the first pass that makes three.
    ASSERT_TRUE(pass_with_messages({{kIds.show_window, 0}, {kTrayCallbackMessage, 0x200 /* mouse move */}}));
    ASSERT_TRUE(loop->run_pass());
    EXPECT_EQ(drain_actions(), (std::vector<TrayAction>(3, TrayAction::OpenSettings)));
    // The wake-ups are counted per action and not per pass: the first pass alone delivers two
    // clicks, and each of them must have its own.
    EXPECT_EQ(journal, std::vector<std::string>(3, "notify"));
}

TEST_F(TrayLoopTest, RightClickShowsTheMenuAndGivesTheChosenAction) {
    start();
    // Each menu shown takes the next choice from this list, in order. The menus after the first
    // also show that choosing Quit merely sends an action and does not end the loop.
    platform.menu_choices = {4, 0, 5, 77};
    // The third message carries 0xABCD0205: just the low 16 bits name the event, so it has to
    // count as 0x205 like a plain right click.
    ASSERT_TRUE(pass_with_messages({{kTrayCallbackMessage, kRightUp},
                                    {kTrayCallbackMessage, kContextMenu},
                                    {kTrayCallbackMessage, 0xABCD0000u | kRightUp},
                                    {kTrayCallbackMessage, kRightUp}}));
    ASSERT_TRUE(loop->run_pass());
    EXPECT_EQ(platform.menus.size(), 4u);
    // Quit, dismissed, Audio radar, an id the menu has not.
    EXPECT_EQ(drain_actions(), (std::vector<TrayAction>{TrayAction::Quit, TrayAction::ToggleAudioRadar}));
    // Four menus were shown, but the dismissed one and the unknown id give no action and therefore
    // no wake-up.
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(TrayLoopTest, MenuCarriesTheChecksOfSpawnUntilSetChecks) {
    start();
    queue_tray_click(TrayClick::show_menu);
    ASSERT_TRUE(loop->run_pass());
    // Sent before the pass that shows the second menu; the pass applies commands before it handles
    // the click, so that menu already has the new check.
    commands.send(tray_command::SetChecks{{.crosshair = true, .magnifier = false, .audioRadar = true}});
    queue_tray_click(TrayClick::show_menu);
    ASSERT_TRUE(loop->run_pass());
    ASSERT_EQ(platform.menus.size(), 2u);
    using Item = TrayMenuItem;
    // The fields are id, text, separator and checked. Separators have id 0, the same number that a
    // dismissed menu returns, so they can never stand for an action. The ids do not follow the
    // order on screen: 5 comes before 6, and 4 is last.
    const std::vector<Item> before = {
        {1, "Open Pexlor", false, false}, {0, "", true, false},   {2, "Show crosshair", false, true},
        {3, "Magnifier", false, false},   {5, "Audio radar", false, false}, {6, "Restore default cursor", false, false},
        {0, "", true, false},             {4, "Quit Pexlor", false, false},
    };
    auto after = before;
    // Index 4 is "Audio radar", because the separator at index 1 counts too. It is the sole
    // difference between the checks given at the start and those of SetChecks.
    after[4].checked = true;
    EXPECT_EQ(platform.menus[0], before);
    EXPECT_EQ(platform.menus[1], after);
}

TEST(TrayMenu, IdsMapToTheirActions) {
    // 0 and 7 lie just outside the valid ids 1 to 6, and 0xFFFFFFFF would be -1 if the id were
    // treated as signed.
    const std::pair<std::uint32_t, std::optional<TrayAction>> cases[] = {
        {0, std::nullopt},
        {1, TrayAction::OpenSettings},
        {2, TrayAction::ToggleOverlay},
        {3, TrayAction::ToggleMagnifier},
        {4, TrayAction::Quit},
        {5, TrayAction::ToggleAudioRadar},
        {6, TrayAction::RestoreCursor},
        {7, std::nullopt},
        {0xFFFFFFFF, std::nullopt},
    };
    for (const auto& [id, action] : cases) EXPECT_EQ(tray_action_for_id(id), action) << id;
    // The enum values are not the menu ids: Quit has id 4 but value 5, and RestoreCursor has id 6
    // but value 4. Casting id 4 to a TrayAction would therefore restore the cursor instead of
    // quitting, so ids must go through tray_action_for_id().
    EXPECT_EQ(static_cast<int>(TrayAction::Quit), 5);
    EXPECT_EQ(static_cast<int>(TrayAction::RestoreCursor), 4);
}

TEST(TrayWindowMessages, OnlyOurMessagesAreAnswered) {
    (void)take_tray_clicks();
    // `handled` means a message of ours that asks for nothing, `queued` one that left a click
    // behind, and `not_ours` one that the tray has no part in.
    struct Case {
        std::uint32_t message;
        std::uint64_t lparam;
        TrayWindowMessage outcome;
        std::vector<TrayClick> queued;
    };
    const Case cases[] = {
        {kTrayCallbackMessage, kLeftUp, TrayWindowMessage::queued, {TrayClick::open_settings}},
        {kTrayCallbackMessage, kLeftDouble, TrayWindowMessage::queued, {TrayClick::open_settings}},
        {kTrayCallbackMessage, kRightUp, TrayWindowMessage::queued, {TrayClick::show_menu}},
        {kTrayCallbackMessage, kContextMenu, TrayWindowMessage::queued, {TrayClick::show_menu}},
        {kTrayCallbackMessage, 0x201 /* left down */, TrayWindowMessage::handled, {}},
        {kIds.show_window, 0, TrayWindowMessage::queued, {TrayClick::open_settings}},
        {kIds.taskbar_created, 0, TrayWindowMessage::taskbar_created, {}},
        {0x0010 /* WM_CLOSE */, 0, TrayWindowMessage::not_ours, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handle_tray_window_message(c.message, c.lparam, kIds), c.outcome) << c.message;
        // Taking the clicks also empties the queue, so each row sees its own clicks alone.
        EXPECT_EQ(take_tray_clicks(), c.queued) << c.message;
    }
    // A name that could not be registered matches no message.
    EXPECT_EQ(handle_tray_window_message(0, 0, {}), TrayWindowMessage::not_ours);
}

// The cross is made of two bars, each 21 pixels long (6 to 26) and 7 wide (13 to 19), with a hole
// of 5 by 5 (14 to 18) in the middle. The probes sit on both sides of each of these edges.
TEST(TrayIcon, PlaceholderIsACrossWithAnOpenCentre) {
    const auto icon = tray_placeholder_pixels();
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.bgra.size(), 32u * 32 * 4);
    const auto at = [&](int row, int column) {
        // Rows follow one another without padding, 4 bytes to a pixel: row 6, column 13 starts at
        // (6 * 32 + 13) * 4 = 820.
        const auto* p = &icon.bgra[(std::size_t(row) * 32 + column) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The bytes are in the order blue, green, red, alpha, so this is blue 255, green 200, red 0
    // and fully opaque.
    const std::array<int, 4> cyan{255, 200, 0, 255}, clear{0, 0, 0, 0};
    const std::tuple<int, int, std::array<int, 4>> probes[] = {
        {6, 13, cyan},   {6, 19, cyan},   {26, 16, cyan},  {16, 6, cyan},  {16, 26, cyan},  // bar ends
        {5, 16, clear},  {27, 16, clear}, {16, 5, clear},  {16, 27, clear}, {6, 12, clear}, {6, 20, clear},
        {13, 13, cyan},  {14, 13, cyan},  {13, 14, cyan},  {19, 19, cyan},                  // ring round the hole
        {14, 14, clear}, {16, 16, clear}, {18, 18, clear}, {0, 0, clear},  {12, 12, clear},
    };
    for (const auto& [row, column, expected] : probes) EXPECT_EQ(at(row, column), expected) << row << "," << column;
    int coloured = 0;
    for (std::size_t i = 0; i < icon.bgra.size(); i += 4) coloured += icon.bgra[i + 3] == 255;
    // Each bar covers 21 * 7 = 147 pixels. Their 7 * 7 = 49 shared pixels would be counted twice,
    // and the hole takes away 25, which leaves 220. The total catches stray pixels that the probes
    // miss.
    EXPECT_EQ(coloured, 147 + 147 - 49 - 25);
}

// The highest count allowed is 0x3FFFFFFF. At 4 bytes a pixel that is 0xFFFFFFFC bytes, which
// still fits in 32 bits, while 0x40000000 pixels would need exactly 2^32. The rows 0x7FFF by
// 0x8000 and 0x8000 by 0x8000 lie on either side of the limit.
TEST(TrayIcon, SizesAreCheckedAsSigned32BitWithAPixelLimit) {
    const std::tuple<std::uint32_t, std::uint32_t, std::optional<std::size_t>> cases[] = {
        {0, 5, std::nullopt},
        {5, 0, std::nullopt},
        {0x80000000u, 1, std::nullopt},  // negative as signed
        {1, 0xFFFFFFFFu, std::nullopt},
        {0x10000, 0x10000, std::nullopt},  // the product overflows 32 bits
        {0x8000, 0x8000, std::nullopt},    // 0x40000000 pixels
        {0x7FFF, 0x8000, std::size_t{0x3FFF8000}},
        {1, 0x3FFFFFFF, std::size_t{0x3FFFFFFF}},
        {3, 3, std::size_t{9}},
    };
    for (const auto& [width, height, count] : cases) EXPECT_EQ(tray_icon_pixel_count(width, height), count) << width << "x" << height;
}

TEST(TrayIcon, PicturesBecomeBgraWithAlphaUnchanged) {
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 1, 2, 3, 128};
    const auto icon = tray_icon_from_rgba(rgba, 2, 1);
    ASSERT_TRUE(icon);
    // Red and blue change places. The second pixel keeps its colour values beside an alpha of 128,
    // so they are not multiplied by the alpha.
    EXPECT_EQ(icon->bgra, (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 128}));
    EXPECT_EQ(icon->width, 2);
    EXPECT_EQ(icon->height, 1);
    // 3 by 3 pixels need exactly 36 bytes; one byte fewer and one byte more are both refused.
    EXPECT_FALSE(tray_icon_from_rgba(std::vector<std::uint8_t>(35), 3, 3));
    EXPECT_FALSE(tray_icon_from_rgba(std::vector<std::uint8_t>(37), 3, 3));
    // The empty buffer does match 0 * 0 * 4 bytes, so it is the zero size that has to refuse this
    // one.
    EXPECT_FALSE(tray_icon_from_rgba({}, 0, 0));
}

TEST_F(TrayLoopTest, RefusedPicturesKeepTheCurrentIcon) {
    start();
    const std::tuple<const char*, std::vector<std::uint8_t>, std::uint32_t, std::uint32_t> cases[] = {
        {"width 0", {}, 0, 4},
        {"35 bytes for 3x3", std::vector<std::uint8_t>(35, 7), 3, 3},
        {"above 0x3FFFFFFF pixels", std::vector<std::uint8_t>(16, 7), 0x8000, 0x8000},
    };
    for (const auto& [name, pixels, width, height] : cases) {
        SCOPED_TRACE(name);
        LogCapture log("pexlor_overlay::tray");
        platform.calls.clear();
        commands.send(tray_command::SetIcon{pixels, width, height});
        ASSERT_TRUE(loop->run_pass());
        EXPECT_EQ(log.text(), "error could not create the configured tray icon\n");
        // There is no "create icon" before the wait: the picture is refused before the platform is
        // asked for anything.
        EXPECT_EQ(platform.calls, std::vector<std::string>{"wait"});
        EXPECT_EQ(loop->icon(), TrayIconId{1});
    }
}

TEST_F(TrayLoopTest, NewPictureReplacesAndFreesTheOldIcon) {
    start();
    commands.send(tray_command::SetIcon{{10, 20, 30, 255, 0, 0, 0, 0}, 2, 1});
    ASSERT_TRUE(loop->run_pass());
    EXPECT_EQ(platform.icons.at(2).bgra, (std::vector<std::uint8_t>{30, 20, 10, 255, 0, 0, 0, 0}));
    // `shown` is what the platform displays and icon() what the loop takes as current; the two
    // have to change together.
    EXPECT_EQ(platform.shown, TrayIconId{2});
    EXPECT_EQ(loop->icon(), TrayIconId{2});
    // The loop owns the icons it creates, so the replaced placeholder has to be destroyed or its
    // handle would leak.
    EXPECT_TRUE(platform.destroyed.contains(1));
}

TEST_F(TrayLoopTest, FailedModifyKeepsTheOldIconAndFreesTheNewOne) {
    start();
    platform.fail_modify = true;
    LogCapture log("pexlor_overlay::tray");
    commands.send(tray_command::SetIcon{{10, 20, 30, 255}, 1, 1});
    ASSERT_TRUE(loop->run_pass());
    EXPECT_EQ(log.text(), "error could not update the tray icon\n");
    EXPECT_EQ(loop->icon(), TrayIconId{1});
    EXPECT_EQ(platform.shown, TrayIconId{1});
    // The new icon was created before the update was tried. Once that fails nothing uses it, so it
    // is the one to free, while icon 1 is still on display and must stay.
    EXPECT_TRUE(platform.destroyed.contains(2));
    EXPECT_FALSE(platform.destroyed.contains(1));
}

TEST_F(TrayLoopTest, IconLostAtStartIsAddedWhenTheTaskbarAppears) {
    // The first refusal meets the add in start(), the second the attempt made with the new
    // picture. After that the list is used up and an add succeeds again.
    platform.add_results = {false, false};
    start();
    EXPECT_FALSE(loop->icon_shown());
    // The program's picture arrives while there is no taskbar yet: it becomes current.
    commands.send(tray_command::SetIcon{{10, 20, 30, 255}, 1, 1});
    ASSERT_TRUE(loop->run_pass());
    EXPECT_FALSE(loop->icon_shown());
    // Unlike a failed update of a visible icon, a failed add still makes the new picture current
    // and frees the old one, so that the later add shows the program's picture and not the
    // placeholder.
    EXPECT_EQ(loop->icon(), TrayIconId{2});
    EXPECT_TRUE(platform.destroyed.contains(1));
    ASSERT_TRUE(pass_with_messages({{kIds.taskbar_created, 0}}));
    EXPECT_TRUE(loop->icon_shown());
    EXPECT_EQ(platform.shown, TrayIconId{2});
    EXPECT_EQ(platform.calls.back(), "add 2 'Pexlor'");
}

TEST_F(TrayLoopTest, ExplorerRestartAddsTheCurrentIconAgain) {
    start();
    commands.send(tray_command::SetIcon{{10, 20, 30, 255}, 1, 1});
    platform.calls.clear();
    ASSERT_TRUE(pass_with_messages({{kIds.taskbar_created, 0}}));
    // The new picture is applied before the wait in which the taskbar message arrives, so icon 2
    // is added and not the placeholder. The old entry is deleted first, and the picture itself is
    // not created again.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"create icon 2", "modify 2", "destroy icon 1", "wait", "delete",
                                                       "add 2 'Pexlor'"}));
    EXPECT_TRUE(loop->icon_shown());
}

TEST_F(TrayLoopTest, ShutdownAppliesWhatWasQueuedBehindIt) {
    start();
    platform.calls.clear();
    // Shutdown goes in first on purpose: the pass must still empty the command channel behind it
    // before it reports the end.
    commands.send(tray_command::Shutdown{});
    commands.send(tray_command::SetChecks{{.crosshair = false, .magnifier = true, .audioRadar = true}});
    commands.send(tray_command::SetIcon{{1, 2, 3, 4}, 1, 1});
    // This click is left in the process-wide queue, because the ending pass does not take it; it
    // is removed at the end of the test so that it cannot reach another one.
    queue_tray_click(TrayClick::open_settings);
    EXPECT_FALSE(loop->run_pass());
    EXPECT_EQ(loop->checks(), (TrayChecks{.crosshair = false, .magnifier = true, .audioRadar = true}));
    EXPECT_EQ(loop->icon(), TrayIconId{2});
    loop.reset();
    // No "wait" appears, since a pass that ends must not block for messages. The last three calls
    // come from destroying the loop: the taskbar entry goes before the picture and the window it
    // refers to.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"create icon 2", "modify 2", "destroy icon 1", "delete",
                                                       "destroy icon 2", "destroy window"}));
    EXPECT_TRUE(drain_actions().empty()) << "clicks after Shutdown are not handled";
    (void)take_tray_clicks();
}

TEST_F(TrayLoopTest, ShutdownDeletesOnlyAnIconThatWasAdded) {
    platform.add_results = {false};
    start();
    commands.send(tray_command::Shutdown{});
    EXPECT_FALSE(loop->run_pass());
    loop.reset();
    // The refused add left nothing on the taskbar, so the end of the loop must not ask for a
    // deletion; the window is still destroyed.
    EXPECT_EQ(std::ranges::count(platform.calls, "delete"), 0);
    EXPECT_EQ(platform.calls.back(), "destroy window");
}

// The threaded tests reach the fake through this, so they can read it after the join.
class ForwardingTrayPlatform final : public TrayPlatform {
public:
    // `before_add` runs on the loop's thread directly before the icon is added, which lets a test
    // hold the thread at that point.
    explicit ForwardingTrayPlatform(FakeTrayPlatform& fake, std::function<void()> before_add = {})
        : fake_(fake), before_add_(std::move(before_add)) {}
    std::expected<void, std::string> find_module() override { return fake_.find_module(); }
    std::expected<void, std::uint32_t> register_window_class() override { return fake_.register_window_class(); }
    std::expected<void, std::string> create_window() override { return fake_.create_window(); }
    void destroy_window() override { fake_.destroy_window(); }
    std::uint32_t current_thread_id() override { return fake_.current_thread_id(); }
    std::optional<TrayIconId> create_icon(const TrayIconPixels& pixels) override { return fake_.create_icon(pixels); }
    void destroy_icon(TrayIconId icon) override { fake_.destroy_icon(icon); }
    bool add_icon(std::optional<TrayIconId> icon, std::string_view tip) override {
        // The hook is empty by default, and calling an empty std::function would throw.
        if (before_add_) before_add_();
        return fake_.add_icon(icon, tip);
    }
    bool modify_icon(TrayIconId icon) override { return fake_.modify_icon(icon); }
    void delete_icon() override { fake_.delete_icon(); }
    std::uint32_t show_menu(std::span<const TrayMenuItem> items) override { return fake_.show_menu(items); }
    TrayPumped wait_and_pump() override { return fake_.wait_and_pump(); }

private:
    // Held by reference: the spawned side owns and destroys just this forwarder, and the fake with
    // its records stays in the test body. The test must therefore join the thread before the fake
    // goes out of scope.
    FakeTrayPlatform& fake_;
    std::function<void()> before_add_;
};

// A global, because the wake function is passed as a plain function pointer and cannot capture;
// each test that checks the count sets it to 0 first.
std::atomic<int> wakes{0};
void count_wake(std::uint32_t thread_id) {
    // 4242 is the thread id that the fake reports, so just wake-ups meant for the tray thread are
    // counted.
    if (thread_id == 4242) ++wakes;
}

TEST(TrayHandleTest, SpawnReportsTheThreadIdAndShutdownJoinsOnce) {
    FakeTrayPlatform fake;
    fake.threaded = true;
    wakes = 0;
    // Atomic, because the loop calls notify on the tray thread while the test runs on its own.
    std::atomic<int> notified{0};
    auto notify = std::make_shared<const std::function<void()>>([&] { ++notified; });
    auto spawned = spawn_tray_with(
        notify, {}, [&] { return std::make_unique<ForwardingTrayPlatform>(fake); }, &count_wake);
    ASSERT_TRUE(spawned);
    // In an optional, so that reset() can run the destructor of the handle at a chosen point,
    // after the explicit shutdown.
    auto handle = std::make_optional<TrayHandle>(std::move(*spawned));
    EXPECT_EQ(handle->thread_id(), 4242u);
    handle->set_checks({.crosshair = true, .magnifier = true, .audioRadar = false});
    queue_tray_click(TrayClick::open_settings);
    std::optional<TrayAction> action;
    // The click is handled on the other thread, so this polls every millisecond and gives up after
    // 5000 tries. `action` is then still empty and the check below fails instead of hanging.
    for (int i = 0; i < 5000 && !action; ++i) {
        action = handle->try_action();
        if (!action) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(action, TrayAction::OpenSettings);
    handle->shutdown();
    // Checked only after the join: an action is sent before its notify, so try_action() can
    // already have returned it while the count is still 0.
    EXPECT_EQ(notified.load(), 1);
    EXPECT_EQ(fake.calls.back(), "destroy window");
    const auto calls_after_join = fake.calls.size();
    const int wakes_after_join = wakes;
    handle.reset();  // sends and wakes once more; nothing reads it and nothing is joined
    EXPECT_EQ(fake.calls.size(), calls_after_join);
    EXPECT_EQ(wakes.load(), wakes_after_join + 1);
    EXPECT_EQ(wakes_after_join, 2) << "set_checks and shutdown each wake the thread";
}

TEST(TrayHandleTest, SpawnReturnsOnceTheWindowIsMadeWithoutWaitingForTheIcon) {
    FakeTrayPlatform fake;
    fake.threaded = true;
    std::promise<void> taskbar_answers;
    // The hook is stored in a std::function, which needs a callable that can be copied. A
    // std::future can only be moved, a shared one can be copied into the lambda.
    auto answered = taskbar_answers.get_future().share();
    auto spawned = spawn_tray_with(
        nullptr, {},
        [&] {
            // A spawn that waited for the icon would return only after this gives up.
            return std::make_unique<ForwardingTrayPlatform>(fake, [answered] { (void)answered.wait_for(std::chrono::seconds(10)); });
        },
        &count_wake);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->thread_id(), 4242u);
    EXPECT_EQ(std::ranges::find(fake.calls, "add 1 'Pexlor'"), fake.calls.end()) << "the spawn waited for the taskbar";
    // Releases the held add. It has to come before shutdown(), whose join would otherwise wait
    // until the hook gives up.
    taskbar_answers.set_value();
    spawned->shutdown();
    // shutdown() has joined the thread, so the add must have been recorded by now.
    EXPECT_NE(std::ranges::find(fake.calls, "add 1 'Pexlor'"), fake.calls.end()) << "the icon is still added";
}

TEST(TrayHandleTest, AWindowThatCannotBeMadeReportsThreadIdZero) {
    FakeTrayPlatform fake;
    fake.window_error = "no window";
    wakes = 0;
    auto handle = spawn_tray_with(
        nullptr, {}, [&] { return std::make_unique<ForwardingTrayPlatform>(fake); }, &count_wake);
    ASSERT_TRUE(handle);
    // A missing window does not make the spawn itself fail: the caller still gets a handle, and id
    // 0 is the sign that no tray thread is running behind it.
    EXPECT_EQ(handle->thread_id(), 0u);
    // Both calls must simply return although no loop is left to receive their commands.
    handle->set_checks({});
    handle->set_icon(std::vector<std::uint8_t>{1, 2, 3, 4}, 1, 1);
    EXPECT_EQ(handle->try_action(), std::nullopt);
    handle->shutdown();
    EXPECT_EQ(wakes.load(), 0) << "nothing is posted to a thread that has ended";
}

}  // namespace
}  // namespace tray_test
}  // namespace pexlor::system
