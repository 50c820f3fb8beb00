/*
 * Feeds made-up windows to the capture source queries and checks which ones are offered, in what
 * order and under which title. Each test fills a FakeWindowFacts with windows, topmost first, and
 * passes it to the queries in place of the real desktop. Listing filters the windows, trims their
 * titles, drops repeats and sorts what is left; finding by title must agree with that list. The
 * last tests cover single windows and the foreground window, where the rules for a source and for
 * a process id differ.
 */
#include "overlay/capture/capture_sources.hpp"

#include <gtest/gtest.h>

#include "overlay/tests/fake_window_facts.hpp"

namespace pexlor::overlay {
namespace capture_sources_test {
namespace {

using testing::FakeWindowFacts;
using testing::FakeWindowInfo;

// Drops the handles, so the order tests can compare titles alone.
std::vector<std::string> titles(const std::vector<CaptureSource>& sources) {
    std::vector<std::string> out;
    for (const auto& s : sources) out.push_back(s.title);
    return out;
}

// Trimming covers more than ASCII blanks: the ideographic space U+3000 and the no-break space
// U+00A0 go too. A title with nothing left after trimming takes its window off the list.
TEST(CaptureSourceList, TitlesAreTrimmedAndBlankTitlesSkipped) {
    FakeWindowFacts facts;
    facts.add({.handle = 1, .title = u"  Game  "});
    facts.add({.handle = 2, .title = u"   "});
    facts.add({.handle = 3, .title = u"\u3000Wide\u00a0"});
    EXPECT_EQ(list_capture_sources(facts), (std::vector<CaptureSource>{{"Game", 1}, {"Wide", 3}}));
}

// Titles that differ only in case compare equal, and such equals stay in the order they were
// added. The first two cases swap "Alpha" and "alpha" to show that the input order decides, not
// the letters.
TEST(CaptureSourceList, SortsCaseInsensitivelyKeepingZOrderAmongEquals) {
    const struct {
        std::vector<std::u16string> z_order;
        std::vector<std::string> expected;
    } cases[] = {
        {{u"beta", u"Alpha", u"alpha"}, {"Alpha", "alpha", "beta"}},
        {{u"beta", u"alpha", u"Alpha"}, {"alpha", "Alpha", "beta"}},
        // U+0130 lowers to "i" and a combining dot, so it sorts after "i" and before "j".
        {{u"j", u"\u0130x", u"ix"}, {"ix", "\xC4\xB0x", "j"}},
    };
    for (const auto& c : cases) {
        FakeWindowFacts facts;
        // Handles count up from 1 because 0 stands for no window.
        WindowHandle h = 1;
        for (const auto& t : c.z_order) facts.add({.handle = h++, .title = t});
        EXPECT_EQ(titles(list_capture_sources(facts)), c.expected);
    }
}

// Repeats are matched with case, unlike the sort: "game" is a source of its own, and the second
// "Game" is dropped although another title lies between the two.
TEST(CaptureSourceList, ExactRepeatsKeepTheTopmostEvenWhenInterleaved) {
    FakeWindowFacts facts;
    facts.add({.handle = 1, .title = u"Game"});
    facts.add({.handle = 2, .title = u"game"});
    facts.add({.handle = 3, .title = u"Game"});
    EXPECT_EQ(list_capture_sources(facts), (std::vector<CaptureSource>{{"Game", 1}, {"game", 2}}));
    EXPECT_EQ(find_capture_source(facts, "Game"), (CaptureSource{"Game", 1}));
    EXPECT_EQ(find_capture_source(facts, "game"), (CaptureSource{"game", 2}));
}

TEST(CaptureSourceList, FindIsExactAndAnEmptyTitleDoesNotEnumerate) {
    FakeWindowFacts facts;
    facts.add({.handle = 1, .title = u"Game"});
    EXPECT_EQ(find_capture_source(facts, "game"), std::nullopt);
    EXPECT_EQ(find_capture_source(facts, "Gam"), std::nullopt);
    // Read after the two failed searches, so the comparison below covers the empty title alone.
    const int before = facts.enumerations;
    EXPECT_EQ(find_capture_source(facts, ""), std::nullopt);
    EXPECT_EQ(facts.enumerations, before);
}

// Each row changes as little as it can from a default window that is accepted, so the changed
// field explains the result. Facts that cannot be had, such as a process id of 0 or an unknown
// cloaked state, do not rule a window out; having no bounds at all does.
TEST(CaptureCandidate, RejectsWhatCannotOrShouldNotBeCaptured) {
    const struct {
        const char* what;
        FakeWindowInfo window;
        bool expected;
    } cases[] = {
        {"plain window", {}, true},
        {"hidden", {.visible = false}, false},
        {"minimised", {.minimised = true}, false},
        {"tool window", {.tool = true}, false},
        {"our own window", {.pid = 1234}, false},
        {"process id unknown", {.pid = 0}, true},
        {"cloaked", {.cloaked = true}, false},
        {"compositor cannot say whether cloaked", {.cloaked = std::nullopt}, true},
        {"desktop", {.class_name = u"Progman"}, false},
        {"desktop worker", {.class_name = u"WorkerW"}, false},
        {"taskbar", {.class_name = u"Shell_TrayWnd"}, false},
        {"second taskbar", {.class_name = u"Shell_SecondaryTrayWnd"}, false},
        {"tray overflow", {.class_name = u"NotifyIconOverflowWindow"}, false},
        {"class compared with case", {.class_name = u"progman"}, true},
        {"no compositor bounds, rectangle positive", {.compositor = std::nullopt}, true},
        {"no bounds at all", {.compositor = std::nullopt, .rect = std::nullopt}, false},
        {"zero width", {.compositor = WindowBounds{5, 5, 0, 100}}, false},
        {"negative height", {.compositor = WindowBounds{5, 5, 100, -1}}, false},
        // The compositor's answer wins over a positive window rectangle.
        {"compositor says zero", {.compositor = WindowBounds{0, 0, 0, 0}}, false},
    };
    for (const auto& c : cases) {
        FakeWindowFacts facts;
        auto window = c.window;
        window.handle = 7;
        // The list skips blank titles, so without a title the size check below would fail for the
        // accepted rows.
        window.title = u"Game";
        facts.add(window);
        EXPECT_EQ(is_capture_candidate(facts, 7), c.expected) << c.what;
        // The list must apply the same rules as the single check, so it holds one entry or none.
        EXPECT_EQ(list_capture_sources(facts).size(), c.expected ? 1u : 0u) << c.what;
    }
}

TEST(CaptureWindowQueries, BoundsFallBackToTheWindowRectangle) {
    FakeWindowFacts facts;
    facts.add({.handle = 1, .compositor = WindowBounds{10, 20, 300, 200}});
    // A negative origin is valid, as for a window on a monitor left of or above the primary one;
    // only the size has to be positive for capture.
    facts.add({.handle = 2, .compositor = std::nullopt, .rect = WindowBounds{-5, -6, 40, 30}});
    facts.add({.handle = 3, .compositor = std::nullopt, .rect = std::nullopt});
    EXPECT_EQ(window_bounds(facts, 1), (WindowBounds{10, 20, 300, 200}));
    EXPECT_EQ(window_bounds(facts, 2), (WindowBounds{-5, -6, 40, 30}));
    EXPECT_EQ(window_bounds(facts, 3), std::nullopt);
    EXPECT_FALSE(is_window_alive(facts, 0));
    EXPECT_TRUE(is_window_alive(facts, 2));
    // Handle 9 was never added, so it counts as gone.
    EXPECT_FALSE(is_window_alive(facts, 9));
}

TEST(CaptureWindowQueries, TitleReplacesLoneSurrogates) {
    FakeWindowFacts facts;
    // Built from single code units because a string literal cannot spell a lone surrogate as a
    // universal character name. The surrogate becomes U+FFFD, the bytes EF BF BD in UTF-8, and the
    // outer spaces are trimmed.
    facts.add({.handle = 1, .title = std::u16string{u' ', u'A', 0xD800, u' '}});
    EXPECT_EQ(window_title(facts, 1), "A\xEF\xBF\xBD");
}

TEST(ForegroundSources, CandidateAndPidFollowTheirOwnRules) {
    FakeWindowFacts facts;
    // With no foreground window set, both queries give nothing.
    EXPECT_EQ(foreground_capture_source(facts), std::nullopt);
    EXPECT_EQ(foreground_candidate_pid(facts), std::nullopt);

    facts.add({.handle = 1, .title = u"", .pid = 55});
    facts.foreground = 1;
    EXPECT_EQ(foreground_capture_source(facts), (CaptureSource{"", 1}));  // untitled still counts

    // A minimised game is not a capture candidate, yet it is what to measure.
    facts.add({.handle = 2, .title = u"Game", .minimised = true, .pid = 77});
    facts.foreground = 2;
    EXPECT_EQ(foreground_capture_source(facts), std::nullopt);
    EXPECT_EQ(foreground_candidate_pid(facts), 77u);

    // For the process id only the window's owner and class matter here: our own process, a shell
    // class or an unknown id give nothing, while a cloaked tool window, which could not be
    // captured, still gives 99.
    const struct {
        FakeWindowInfo window;
        std::optional<std::uint32_t> expected;
    } pid_cases[] = {
        {{.pid = 1234}, std::nullopt},
        {{.class_name = u"Shell_TrayWnd", .pid = 88}, std::nullopt},
        {{.pid = 0}, std::nullopt},
        {{.tool = true, .pid = 99, .cloaked = true}, 99u},
    };
    for (const auto& c : pid_cases) {
        // A new set of facts for each row, so handle 3 can be used again.
        FakeWindowFacts one;
        auto window = c.window;
        window.handle = 3;
        one.add(window);
        one.foreground = 3;
        EXPECT_EQ(foreground_candidate_pid(one), c.expected);
    }
}

}  // namespace
}  // namespace capture_sources_test
}  // namespace pexlor::overlay
