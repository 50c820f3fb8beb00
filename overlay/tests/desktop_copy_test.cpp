/*
 * Checks how a region of a window is mapped onto a display output and how counter ticks become 100
 * ns units. Both tests are tables of inputs and expected results, run through desktop_copy and
 * ticks_to_100ns.
 */
#include "overlay/engine/desktop_copy.hpp"

#include <gtest/gtest.h>

namespace pexlor::overlay {
namespace desktop_copy_test {
namespace {

// A region 0..50 in a window at x -20 covers -20..30 on the output. It is cut to 0..30, and the 20
// lost columns become dest_x, so the rest keeps its place.
TEST(DesktopCopy, PlacesTheRegionOnTheOutputAndCutsWhatLiesOffIt) {
    const OutputRect primary{0, 0, 1920, 1080};
    const OutputRect right_of_it{1920, 0, 3840, 1080};
    const struct {
        const char* what;
        LensRegion region;
        WindowBounds window;
        OutputRect output;
        std::optional<DesktopCopy> expected;
    } cases[] = {
        {"inside: offset by the window's position", {10, 20, 60, 70}, {100, 200, 800, 600}, primary,
         DesktopCopy{{110, 220, 160, 270}, 0, 0}},
        {"a second output counts from its own corner", {0, 0, 40, 40}, {2000, 100, 800, 600}, right_of_it,
         DesktopCopy{{80, 100, 120, 140}, 0, 0}},
        {"window hanging off the left and top edges", {0, 0, 50, 50}, {-20, -30, 800, 600}, primary,
         DesktopCopy{{0, 0, 30, 20}, 20, 30}},
        {"window hanging off the right and bottom edges", {0, 0, 50, 50}, {1900, 1060, 800, 600}, primary,
         DesktopCopy{{1900, 1060, 1920, 1080}, 0, 0}},
        {"region wholly off the output", {0, 0, 50, 50}, {-100, 0, 80, 600}, primary, std::nullopt},
        {"window on the other output", {0, 0, 50, 50}, {2000, 0, 800, 600}, primary, std::nullopt},
        {"far-off window does not wrap into view", {0, 0, 50, 50}, {INT32_MAX - 10, 0, 800, 600}, primary,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto placed = desktop_copy(c.region, c.window, c.output);
        // This must stop the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(placed.has_value(), c.expected.has_value()) << c.what;
        if (!placed) continue;
        EXPECT_EQ(placed->source, c.expected->source) << c.what;
        EXPECT_EQ(placed->dest_x, c.expected->dest_x) << c.what;
        EXPECT_EQ(placed->dest_y, c.expected->dest_y) << c.what;
    }
}

// Ten million units make a second, so 3 ticks at 3 MHz are one microsecond, or 10 units. In the
// 27-hour case 10^12 * 10^7 = 10^19, beyond the 9.2 * 10^18 a signed 64-bit value holds. A
// frequency of zero must give zero, not a division.
TEST(DesktopCopy, TicksBecomeHundredsOfNanosecondsWithoutOverflow) {
    const struct {
        std::int64_t ticks, frequency, expected;
    } cases[] = {
        {10'000'000, 10'000'000, 10'000'000},  // one second at the usual 10 MHz
        {3, 3'000'000, 10},                     // a 3 MHz counter
        {1'000'000'000'123, 10'000'000, 1'000'000'000'123},  // 27 hours up: ticks * 10^7 would overflow
        {2'400'000'000'000'000, 2'400'000'000, 10'000'000'000'000},  // a 2.4 GHz counter, 11 days up
        {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticks_to_100ns(c.ticks, c.frequency), c.expected) << c.ticks << " at " << c.frequency;
}

}  // namespace
}  // namespace desktop_copy_test
}  // namespace pexlor::overlay
