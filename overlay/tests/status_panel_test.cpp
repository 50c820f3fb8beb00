// The status card: its items, sizes and corner, its pixels, and the loop's step.
#include "overlay/status/status_panel.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "overlay/loop/overlay_loop.hpp"
#include "overlay/tests/fake_overlay_platform.hpp"
#include "overlay/tests/font_fixtures.hpp"

namespace pexlor::overlay {
namespace status_panel_test {
namespace {

using namespace status_colour;

constexpr WorkArea kFullHd{0, 0, 1920, 1080};

// The card is on but shows no item, so a test switches on just what it looks at. fps and network
// keep their defaults, for which the rows show a dash.
StatusPanelSettings all_off() {
    StatusPanelSettings s;
    s.enabled = true;
    s.showAppearance = s.showMagnifier = s.showRadar = s.showCursor = s.showProfile = false;
    s.showFps = s.showConnection = s.showPing = s.showLoss = false;
    return s;
}

NetworkMetrics network(float ping, float loss) {
    NetworkMetrics n;
    n.online = true;
    n.pingMs = ping;
    n.lossPct = loss;
    return n;
}

// set edits fresh all_off settings, and check gets the layout together with the card's top left
// corner as x and y, in the coordinates of area.
struct EdgeCase {
    const char* name;
    std::function<void(StatusPanelSettings&)> set;
    std::uint32_t dpi;
    WorkArea area;
    std::function<void(const StatusLayout&, std::pair<std::int32_t, std::int32_t>)> check;
};

class StatusEdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(StatusEdgeCases, LayOut) {
    const auto& c = GetParam();
    StatusPanelSettings settings = all_off();
    c.set(settings);
    // Without a font the widths come from an estimate per character, so the expected numbers do
    // not depend on the fonts a machine has.
    const StatusLayout layout = layout_status_panel(settings, c.dpi, nullptr);
    c.check(layout, place_status_panel(layout, core::status_corner_place(settings.corner), c.area));
}

void expect_row(const StatusRow& row, const char* label, const char* value, core::RgbaColor colour) {
    EXPECT_EQ(row.label, label);
    EXPECT_EQ(row.value, value) << label;
    EXPECT_EQ(row.colour, colour) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Panel, StatusEdgeCases,
    ::testing::Values(
        EdgeCase{"nothing_enabled", [](auto&) {}, 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     EXPECT_TRUE(l.chips.empty());
                     EXPECT_TRUE(l.rows.empty());
                     EXPECT_FALSE(l.profile);
                 }},
        EdgeCase{"nothing_enabled_compact", [](auto& s) { s.compact = true; }, 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     ASSERT_EQ(l.segments.size(), 1u);
                     EXPECT_EQ(l.segments[0].text, "No statuses enabled");
                     EXPECT_EQ(l.segments[0].colour, grey);
                 }},
        EdgeCase{"profile_of_30_characters",
                 [](auto& s) {
                     s.showProfile = true;
                     // Trimmed, the name is 26 letters and four accented ones, 30 characters but
                     // 34 bytes in UTF-8. The first 28 characters stay, which is the plain letters
                     // and two accented ones, and three dots follow. A cut at 28 bytes would keep
                     // just one accented letter.
                     s.profileName = "  abcdefghijklmnopqrstuvwxyz\u00e9\u00e9\u00e9\u00e9 ";
                 },
                 96, kFullHd,
                 [](const StatusLayout& l, auto) { EXPECT_EQ(l.profile, "abcdefghijklmnopqrstuvwxyz\u00e9\u00e9..."); }},
        EdgeCase{"profile_of_28_characters",
                 [](auto& s) {
                     s.showProfile = true;
                     s.profileName = "abcdefghijklmnopqrstuvwxyz12";
                 },
                 96, kFullHd, [](const StatusLayout& l, auto) { EXPECT_EQ(l.profile, "abcdefghijklmnopqrstuvwxyz12"); }},
        EdgeCase{"blank_profile_is_none",
                 [](auto& s) {
                     s.showProfile = true;
                     s.profileName = " \t ";
                 },
                 96, kFullHd, [](const StatusLayout& l, auto) { EXPECT_FALSE(l.profile); }},
        EdgeCase{"ping_monitor_stopped",
                 [](auto& s) { s.showFps = s.showConnection = s.showPing = s.showLoss = true; }, 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     // With network unset nothing is known, so Connection shows a dash too and not
                     // Offline.
                     ASSERT_EQ(l.rows.size(), 4u);
                     expect_row(l.rows[0], "FPS", "\u2014", grey);
                     expect_row(l.rows[1], "Connection", "\u2014", grey);
                     expect_row(l.rows[2], "Ping", "\u2014", grey);
                     expect_row(l.rows[3], "Loss", "\u2014", grey);
                 }},
        EdgeCase{"ping_colour_follows_the_measure",
                 [](auto& s) {
                     s.showPing = s.showLoss = true;
                     // The colour goes by the raw 59.6, under the limit of 60, while the text is
                     // rounded to 60 ms. The next case prints the same text in amber from 60.0.
                     s.network = network(59.6f, 0.0f);
                 },
                 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     expect_row(l.rows[0], "Ping", "60 ms", green);
                     expect_row(l.rows[1], "Loss", "0%", green);
                 }},
        EdgeCase{"ping_of_60_is_amber",
                 [](auto& s) {
                     s.showPing = s.showLoss = true;
                     s.network = network(60.0f, 3.0f);
                 },
                 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     expect_row(l.rows[0], "Ping", "60 ms", amber);
                     expect_row(l.rows[1], "Loss", "3%", amber);
                 }},
        EdgeCase{"loss_above_3_is_red",
                 [](auto& s) {
                     s.showPing = s.showLoss = s.showConnection = true;
                     // 3.1 prints as 3% just as 3.0 does in the case before, but it is past the
                     // limit of amber and turns red.
                     s.network = network(250.0f, 3.1f);
                     // Being offline changes the Connection row; ping and loss still show their
                     // figures.
                     s.network->online = false;
                 },
                 96, kFullHd,
                 [](const StatusLayout& l, auto) {
                     expect_row(l.rows[0], "Connection", "Offline", red);
                     expect_row(l.rows[1], "Ping", "250 ms", red);
                     expect_row(l.rows[2], "Loss", "3%", red);
                 }},
        EdgeCase{"dpi_144", [](auto&) {}, 144, kFullHd,
                 [](const StatusLayout& l, auto) {
                     // 144 / 96 gives a scale of 1.5, which takes the padding from 12 to 18 and
                     // the width of the empty card from 200 to 300.
                     EXPECT_EQ(l.sizes.padding, 18);
                     EXPECT_EQ(l.width, 300u);
                 }},
        EdgeCase{"dpi_below_96_counts_as_96", [](auto&) {}, 72, kFullHd,
                 [](const StatusLayout& l, auto) { EXPECT_EQ(l.sizes.scale, 1.0); }},
        EdgeCase{"larger_than_the_work_area", [](auto& s) { s.corner = "bottom_right"; }, 96,
                 WorkArea{100, 50, 250, 80},
                 [](const StatusLayout&, auto at) { EXPECT_EQ(at, std::make_pair(100, 50)); }},
        EdgeCase{"bottom_right_above_the_task_bar", [](auto& s) { s.corner = "bottom_right"; }, 96,
                 WorkArea{0, 0, 1920, 1040},
                 [](const StatusLayout& l, auto at) {
                     EXPECT_EQ(at, std::make_pair(1920 - 16 - static_cast<std::int32_t>(l.width),
                                                  1040 - 16 - static_cast<std::int32_t>(l.height)));
                 }},
        EdgeCase{"bottom_left_corner", [](auto& s) { s.corner = "bottom_left"; }, 96, WorkArea{40, 0, 1920, 1080},
                 [](const StatusLayout& l, auto at) {
                     // 40 + 16: the margin starts at the area's left edge, which need not be 0.
                     EXPECT_EQ(at, std::make_pair(56, 1080 - 16 - static_cast<std::int32_t>(l.height)));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Figures are padded on the left to a fixed count of characters: three for FPS, six for ping with
// its unit, four for loss. A dash is padded to the same count, so the line keeps its length when a
// measure comes or goes.
TEST(StatusPanel, CompactLinePadsItsFigures) {
    StatusPanelSettings s = all_off();
    s.compact = true;
    s.showProfile = true;
    s.profileName = "Main";
    s.showRadar = s.showFps = s.showPing = s.showLoss = true;
    s.radarOn = true;
    s.fps = 7.4f;
    const StatusLayout first = layout_status_panel(s, 96, nullptr);
    std::vector<std::string> texts;
    for (const auto& segment : first.segments) texts.push_back(segment.text);
    // Label, value and separator are segments of their own, so a value can have its own colour.
    // The indexes 3, 9 and 12 used below are the values of radar, ping and loss.
    EXPECT_EQ(texts, (std::vector<std::string>{"Main", "  |  ", "Radar ", "ON", "  |  ", "FPS ", "  7", "  |  ", "Ping ",
                                               "     \u2014", "  |  ", "Loss ", "   \u2014"}));
    EXPECT_EQ(first.segments[3].colour, green);

    s.network = network(8.0f, 12.0f);
    s.radarOn = false;
    const StatusLayout second = layout_status_panel(s, 96, nullptr);
    EXPECT_EQ(second.segments[3].text, "OFF");
    EXPECT_EQ(second.segments[3].colour, off_text);
    EXPECT_EQ(second.segments[9].text, "  8 ms");
    EXPECT_EQ(second.segments[12].text, " 12%");
}

TEST(StatusPanel, NoFontCardKeepsItsLayoutAndPixels) {
    StatusPanelSettings s = all_off();
    testing::Journal journal;
    testing::FakeWindow window{journal, "status", 4};
    present_status_panel(window, s, kFullHd, 96, nullptr);
    ASSERT_EQ(window.presents.size(), 1u);
    const auto& card = window.presents.back();
    EXPECT_EQ(card.width, 200u);
    EXPECT_EQ(card.height, 45u);
    EXPECT_EQ(card.x, 1704);
    EXPECT_EQ(card.y, 16);
    // Rows are packed without gaps, four bytes to a pixel. card refers to an element of
    // window.presents, so the pixels are read before the next present adds to it.
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const auto* p = &card.bgra[(static_cast<std::size_t>(y) * card.width + x) * 4];
        return std::vector<std::uint8_t>(p, p + 4);
    };
    // Row 22 is the middle of the 45 rows, away from the rounded corners, so column 0 shows the
    // straight border.
    EXPECT_EQ(pixel(0, 22), (std::vector<std::uint8_t>{77, 67, 60, 202}));    // the border
    EXPECT_EQ(pixel(100, 22), (std::vector<std::uint8_t>{17, 13, 11, 235}));  // the fill
    EXPECT_EQ(pixel(0, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));          // outside the round corner

    s.compact = true;
    present_status_panel(window, s, kFullHd, 96, nullptr);
    // Narrower than the full card, since the width follows the text. The placeholder's 19
    // characters at 0.55 * 14 px come to 146.3, and two paddings of 12 make 170.3, which agrees
    // with 171 after rounding up.
    EXPECT_EQ(window.presents.back().width, 171u);
    EXPECT_EQ(window.presents.back().height, 45u);

    s.enabled = false;
    present_status_panel(window, s, kFullHd, 96, nullptr);
    EXPECT_FALSE(window.visible);
    // Still two: switching the card off hides the window without presenting another picture.
    EXPECT_EQ(window.presents.size(), 2u);
}

TEST(StatusPanel, WithAFontRowsFollowItsLineHeightAndChipsShowTheirState) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_mono();
    ASSERT_NE(font, nullptr);
    StatusPanelSettings s = all_off();
    s.showAppearance = true;
    s.crosshairOn = true;
    s.showFps = true;
    s.fps = 143.6f;
    const StatusLayout layout = layout_status_panel(s, 96, font.get());
    const auto metrics = *font->line_metrics();
    // descent is negative below the baseline, so subtracting it adds to the height. The metrics
    // are in font units, and 14 / units_per_em turns them into pixels at the card's text size.
    const double line = (metrics.ascent - metrics.descent + metrics.line_gap) * 14 / font->units_per_em();
    EXPECT_EQ(layout.sizes.row, static_cast<std::int32_t>(line + 4));
    // Twice the padding of 12, one row for the chips and one for FPS, and 3 px more.
    EXPECT_EQ(layout.height, static_cast<std::uint32_t>(24 + 2 * layout.sizes.row + 3));
    expect_row(layout.rows[0], "FPS", "144", green);

    const core::Raster card = draw_status_panel(layout, font.get());
    // The chip's dot is green at its centre.
    const double v = layout.width - 12 - std::round(measure_text(font.get(), "OFF", 14));
    // The dot is placed from the start of the value text, and that start is reckoned by the width
    // of OFF although this chip is on. round(0.6 * 9) is 5, so the centre lies at v - 5 - 6 + 3 =
    // v - 8.
    const auto cx = static_cast<std::int32_t>(v - std::round(0.6 * 9) - 6 + 3);
    const auto cy = static_cast<std::int32_t>(12 + layout.sizes.row / 2.0);
    EXPECT_EQ(core::get_pixel(card, cx, cy) & 0x00FFFFFFu, green & 0x00FFFFFFu);
    // Some label text lands in the first row's left part, lighter than the fill.
    bool lit = false;
    // Columns 12 to 59 hold the start of the label and stay left of the dot and the value, which
    // could otherwise pass the check without any label drawn.
    for (std::int32_t y = 12; y < 12 + layout.sizes.row; ++y)
        for (std::int32_t x = 12; x < 60; ++x) lit = lit || (core::get_pixel(card, x, y) & 0xFF) > 0x40;
    EXPECT_TRUE(lit);
}

TEST(StatusPanel, TheLoopPresentsItInTheStatusWindowsCorner) {
    testing::FakePlatform platform;
    platform.area = WorkArea{0, 0, 1280, 760};
    auto [command_sender, command_receiver] = system::make_channel<OverlayCommand>();
    auto [event_sender, event_receiver] = system::make_channel<OverlayEvent>();
    auto loop = OverlayLoop::start(platform, {std::move(command_receiver), std::move(event_sender), nullptr});
    ASSERT_TRUE(loop);
    StatusPanelSettings s = all_off();
    s.corner = "bottom_right";
    command_sender.send(command::SetStatus{s});
    ASSERT_TRUE(loop->drain_initial_commands());
    ASSERT_TRUE(loop->run_pass());
    auto* window = platform.windows.at("status");
    ASSERT_EQ(window->presents.size(), 1u);
    // 200 by 45 is the size of the same empty card in the no-font test.
    EXPECT_EQ(window->presents.back().x, 1280 - 16 - 200);
    EXPECT_EQ(window->presents.back().y, 760 - 16 - 45);

    s.enabled = false;
    command_sender.send(command::SetStatus{s});
    ASSERT_TRUE(loop->run_pass());
    // The check comes after a second pass, so it does not ask for the hide to happen within the
    // first.
    ASSERT_TRUE(loop->run_pass());
    EXPECT_FALSE(window->visible);
}

}  // namespace
}  // namespace status_panel_test
}  // namespace pexlor::overlay
