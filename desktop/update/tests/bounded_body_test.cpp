// What a download holds in memory: the announced total at once, and for a
// body of unknown length never more room than the cap.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/update/bounded_body.hpp"

namespace pexlor::desktop {
namespace bounded_body_test {
namespace {

TEST(BoundedBody, RoomForTheAnnouncedTotalAtOnce) {
    const std::vector<std::uint8_t> chunk(1000, 7);
    BoundedBody body(1 << 20);
    body.expect(300'000);
    EXPECT_EQ(body.capacity(), 300'000u);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(body.append(chunk));
    EXPECT_EQ(body.capacity(), 300'000u) << "no growth while the body is as announced";

    BoundedBody over(1000);
    over.expect(1001);
    EXPECT_EQ(over.capacity(), 0u) << "an announced total over the cap reserves nothing";
}

TEST(BoundedBody, ABodyWithoutEndNeverHoldsMoreThanTheCap) {
    // Odd sizes, so the vector's own doubling would pass the cap.
    constexpr std::size_t cap = 1'000'003;
    const std::vector<std::uint8_t> chunk(4099, 1);
    BoundedBody body(cap);
    std::size_t largest = 0;
    while (body.append(chunk)) largest = std::max(largest, body.capacity());
    EXPECT_LE(largest, cap);
    EXPECT_GT(body.size() + chunk.size(), cap) << "refused only once the next chunk would pass the cap";
    EXPECT_EQ(body.size() % chunk.size(), 0u) << "a refused chunk keeps nothing";

    EXPECT_TRUE(body.append(std::vector<std::uint8_t>(cap - body.size(), 2))) << "the cap itself is reachable";
    EXPECT_EQ(body.size(), cap);
    EXPECT_LE(body.capacity(), cap);
    EXPECT_FALSE(body.append(std::vector<std::uint8_t>(1, 3)));
}

}  // namespace
}  // namespace bounded_body_test
}  // namespace pexlor::desktop
