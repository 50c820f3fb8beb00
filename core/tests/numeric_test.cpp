/*
 * Pins the edge behaviour of the float-to-integer helpers: halves round away from zero, conversion
 * truncates and clamps to the target's range, and round_to does the first and then the second.
 */
#include "core/common/numeric.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace pexlor::core {
namespace numeric_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    struct Case { double in, out; };
    // 1.4999999999999998 is the last double below 1.5, so it must still give 1.
    for (const auto [in, out] : {Case{2.5, 3}, {-2.5, -3}, {0.5, 1}, {-0.5, -1}, {1.4999999999999998, 1}, {2.4, 2}, {-2.6, -3}, {0.0, 0}})
        EXPECT_EQ(round_half_away(in), out) << in;
}

TEST(SaturateCast, Int32) {
    struct Case { double in; std::int32_t out; };
    // A plain cast of NaN or an out-of-range double is undefined behaviour in C++; here NaN gives
    // 0 and the rest clamp. 2147483647.9 is cut to the maximum, not rounded past it.
    const Case cases[] = {
        {kNaN, 0}, {kInf, INT32_MAX}, {-kInf, INT32_MIN}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {-2.9, -2}, {2.9, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(saturate_cast<std::int32_t>(c.in), c.out) << c.in;
}

TEST(SaturateCast, UnsignedAndWideKinds) {
    EXPECT_EQ(saturate_cast<std::uint32_t>(-1.0), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.0), UINT32_MAX);
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967296.0), UINT32_MAX);
    EXPECT_EQ(saturate_cast<std::uint8_t>(255.9), 255);
    EXPECT_EQ(saturate_cast<std::uint8_t>(256.0), 255);
    // 2^63 and 2^64 are the first doubles past the 64-bit ranges.
    EXPECT_EQ(saturate_cast<std::int64_t>(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(saturate_cast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
    // This is 2^63 - 1024, the largest double below 2^63, and must convert exactly instead of
    // clamping.
    EXPECT_EQ(saturate_cast<std::int64_t>(9223372036854774784.0), 9223372036854774784LL);
    EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0), UINT64_MAX);
    EXPECT_EQ(saturate_cast<std::uint64_t>(kNaN), 0u);
}

TEST(RoundTo, RoundsThenSaturates) {
    EXPECT_EQ(round_to<std::int32_t>(-2.5), -3);
    // Rounding gives 2147483648, one past the range, and only then does the clamp apply.
    EXPECT_EQ(round_to<std::int32_t>(2147483647.5), INT32_MAX);
    EXPECT_EQ(round_to<std::uint8_t>(254.5), 255);
    EXPECT_EQ(round_to<std::uint32_t>(-0.4), 0u);
}

}  // namespace
}  // namespace numeric_test
}  // namespace pexlor::core
