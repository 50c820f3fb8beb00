/*
 * Pins where picture_size_allowed stops: 16384 by 4096 passes, while one more pixel of width, even
 * at height 1, or of height is refused.
 */
#include "overlay/picture/window_picture.hpp"

#include <gtest/gtest.h>

namespace pexlor::overlay {
namespace window_picture_test {
namespace {

TEST(WindowPicture, SizesPastEitherLimitAreRefused) {
    EXPECT_TRUE(picture_size_allowed(16384, 4096));
    EXPECT_FALSE(picture_size_allowed(16385, 1));
    EXPECT_FALSE(picture_size_allowed(16384, 4097));
}

}  // namespace
}  // namespace window_picture_test
}  // namespace pexlor::overlay
