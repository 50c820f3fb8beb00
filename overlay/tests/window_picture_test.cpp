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

CrosshairPicture picture_32(PixelBox extent) {
    CrosshairPicture picture;
    picture.width = picture.height = 32;
    picture.rgba.assign(32 * 32 * 4, 0);
    picture.extent = extent;
    picture.row_repeats.assign(32, 1);
    return picture;
}

TEST(WindowPicture, WidenedExtentTakesLaterDrawing) {
    struct Case {
        const char* name;
        PixelBox before;
        std::int64_t min_x, min_y, max_x, max_y;
        PixelBox after;
    };
    const Case cases[] = {
        {"clipped to the picture", {10, 10, 22, 22}, -3, 30, 2, 99, {0, 10, 22, 32}},
        {"outside: nothing changes", {10, 10, 22, 22}, 40, 40, 50, 50, {10, 10, 22, 22}},
        {"an empty extent becomes the box", {}, 4, 5, 6, 7, {4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        auto picture = picture_32(c.before);
        widen_extent(picture, c.min_x, c.min_y, c.max_x, c.max_y);
        EXPECT_EQ(picture.extent, c.after) << c.name;
        if (c.after != c.before) {
            for (std::uint64_t y = c.after.max_y - 2; y < c.after.max_y; ++y)
                EXPECT_EQ(picture.row_repeats[y], 0) << c.name << " row " << y;
        }
    }
    auto untouched = picture_32({10, 10, 22, 22});
    widen_extent(untouched, 40, 40, 50, 50);
    EXPECT_EQ(untouched.row_repeats, std::vector<std::uint8_t>(32, 1));
}

}  // namespace
}  // namespace window_picture_test
}  // namespace pexlor::overlay
