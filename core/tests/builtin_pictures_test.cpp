// The embedded picture built-ins decode and show what the library promises:
// sizes, places, outlines and the named alphas.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "core/picture/image_decode.hpp"
#include "core/builtin/builtin_pictures.hpp"

namespace pexlor::core {
namespace builtin_pictures_test {
namespace {

using Point = std::pair<int, int>;  // column, row
using PointSet = std::set<Point>;

// Edges are inclusive. The starting values are inverted on purpose: the first point with
// coordinates in 0 to 63 replaces all four of them.
struct Box {
    int left = 64, top = 64, right = -1, bottom = -1;
    friend bool operator==(const Box&, const Box&) = default;
};

// An empty set gives back the starting box {64, 64, -1, -1}, which matches no box expected in
// these tests, so a missing shape shows up as a mismatch.
Box box_of(const PointSet& points) {
    Box box;
    for (auto [x, y] : points) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
    }
    return box;
}

// Both ends are included: rect(31, 31, 32, 32) is four points, and equal ends give a line one
// pixel thick.
PointSet rect(int left, int top, int right, int bottom) {
    PointSet points;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) points.insert({x, y});
    return points;
}

// Parts may overlap, since the set keeps a shared point once. The arms of the Wide Cross have 31
// and 16 points and share (32, 32), so their union has 46.
PointSet join(std::initializer_list<PointSet> parts) {
    PointSet points;
    for (const PointSet& part : parts) points.insert(part.begin(), part.end());
    return points;
}

// The plain function pointer accepts only lambdas without captures. Tests that select by a loop
// variable therefore walk the points themselves.
PointSet filter(const PointSet& points, bool (*keep)(int x, int y)) {
    PointSet kept;
    for (Point point : points)
        if (keep(point.first, point.second)) kept.insert(point);
    return kept;
}

// The sum picks the axis: 64 maps column 32 to itself, for shapes centred on a pixel column, while
// 63 swaps columns 31 and 32, for shapes centred between them.
PointSet mirrored(const PointSet& points, int axis_sum) {  // x -> axis_sum - x
    PointSet result;
    for (auto [x, y] : points) result.insert({axis_sum - x, y});
    return result;
}

// The pixels of a decoded picture by alpha; fails the test on any pixel
// that is neither white nor (0, 0, 0, 0).
struct Picture {
    std::string_view name;
    PointSet opaque;
    PointSet faint;  // alpha 76
    PointSet arrow;  // alpha 102
};

// The checks here are EXPECT rather than ASSERT, because a fatal assertion can't be used in a
// function that returns a value. What later steps depend on is therefore guarded by hand.
Picture decode(const BuiltinPicture& builtin) {
    Picture picture{builtin.name, {}, {}, {}};
    const auto png = builtin_picture_png(builtin.file);
    // 8-bit RGBA, not interlaced: IHDR's bit depth, colour type and interlace bytes.
    EXPECT_GE(png.size(), 29u);
    // The signature takes 8 bytes and the IHDR length and type 8 more. Width and height follow at
    // 16 and 20, which puts the bit depth at 24, the colour type at 25 and the interlace byte at
    // 28, the last index read.
    if (png.size() >= 29) {
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], 6);
        EXPECT_EQ(png[28], 0);
    }
    auto raster = decode_image_512(png);
    EXPECT_TRUE(raster) << raster.error();
    // Without a raster there is nothing to read below, so the caller gets three empty sets along
    // with the failure recorded above.
    if (!raster) return picture;
    EXPECT_EQ(raster->width, 64u);
    EXPECT_EQ(raster->height, 64u);
    for (int y = 0; y < static_cast<int>(raster->height); ++y)
        for (int x = 0; x < static_cast<int>(raster->width); ++x) {
            // Rows follow one another without gaps, four bytes to a pixel: at width 64, pixel (1,
            // 1) starts at (64 + 1) * 4 = 260.
            const std::uint8_t* pixel = &raster->pixels[(static_cast<std::size_t>(y) * raster->width + x) * 4];
            const int alpha = pixel[3];
            // Transparent pixels enter no set, so the sets describe just what is visible.
            if (alpha == 0) {
                EXPECT_TRUE(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) << x << "," << y;
                continue;
            }
            EXPECT_TRUE(pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) << x << "," << y;
            // A visible pixel lands in one set at most, and an unlisted alpha fails the test.
            // Comparing the three sets therefore accounts for the whole picture.
            if (alpha == 255) picture.opaque.insert({x, y});
            else if (alpha == 76) picture.faint.insert({x, y});
            else if (alpha == 102) picture.arrow.insert({x, y});
            else ADD_FAILURE() << "alpha " << alpha << " at " << x << "," << y;
        }
    return picture;
}

Picture decode(std::string_view name) {
    // The projection compares the whole name, so case and spaces count.
    const auto found = std::ranges::find(builtin_pictures, name, &BuiltinPicture::name);
    EXPECT_NE(found, builtin_pictures.end());
    return decode(*found);
}

// On a grid of 64 the middle lies between columns 31 and 32, so a centred dot has to be an even
// number of pixels wide.
const PointSet centre_dot = rect(31, 31, 32, 32);

TEST(BuiltinPictures, EveryEmbeddedPictureDecodesAs64By64Rgba) {
    for (const BuiltinPicture& builtin : builtin_pictures) {
        SCOPED_TRACE(builtin.name);
        const Picture picture = decode(builtin);
        EXPECT_FALSE(picture.opaque.empty());
    }
}

TEST(BuiltinPictures, PicturesDrawnExactly) {
    // The shapes with odd widths are centred on pixel (32, 32) instead of the true middle. Small
    // Circle and Small Square differ only in the four corners, 12 points against 16.
    const std::pair<std::string_view, PointSet> cases[] = {
        {"Square Dot", centre_dot},
        {"Dot Cross",
         join({rect(18, 31, 26, 32), rect(37, 31, 45, 32), rect(31, 18, 32, 26), rect(31, 37, 32, 45), centre_dot})},
        {"Wide Cross", join({rect(17, 32, 47, 32), rect(32, 24, 32, 39)})},
        {"Small Cross", join({rect(28, 32, 36, 32), rect(32, 28, 32, 36)})},
        {"Small Chevron", {{28, 28}, {29, 29}, {30, 30}, {31, 31}, {32, 32}, {33, 31}, {34, 30}, {35, 29}, {36, 28}}},
        {"Small Circle",
         join({rect(31, 30, 33, 30), rect(31, 34, 33, 34), rect(30, 31, 30, 33), rect(34, 31, 34, 33)})},
        {"Small Square",
         join({rect(30, 30, 34, 30), rect(30, 34, 34, 34), rect(30, 31, 30, 33), rect(34, 31, 34, 33)})},
        {"Small X", {{30, 30}, {31, 31}, {32, 32}, {33, 33}, {34, 34}, {34, 30}, {33, 31}, {31, 33}, {30, 34}}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const Picture picture = decode(name);
        // Set equality catches extra pixels as well as missing ones; the two checks after it rule
        // out pixels at the other alphas.
        EXPECT_EQ(picture.opaque, expected);
        EXPECT_TRUE(picture.faint.empty());
        EXPECT_TRUE(picture.arrow.empty());
    }
}

TEST(BuiltinPictures, SmallHeartIsFilledSevenByFive) {
    const Picture picture = decode("Small <3");
    EXPECT_EQ(box_of(picture.opaque), (Box{29, 29, 35, 33}));
    EXPECT_EQ(mirrored(picture.opaque, 64), picture.opaque);
    // Filled: every row below the lobes is one unbroken run around column
    // 32, narrowing to the point.
    int previous = 8;
    // A run symmetric about column 32 has an odd width. Four strictly falling odd widths below 8
    // can only be 7, 5, 3 and 1.
    for (int y = 30; y <= 33; ++y) {
        PointSet row;
        for (Point point : picture.opaque)
            if (point.second == y) row.insert(point);
        const Box run = box_of(row);
        // The count equals the span only if the row has no gap. An empty row fails too: its box
        // gives -1 - 64 + 1 = -64, not 0.
        EXPECT_EQ(static_cast<int>(row.size()), run.right - run.left + 1) << y;
        EXPECT_EQ(run.left + run.right, 64) << y;
        EXPECT_LT(static_cast<int>(row.size()), previous) << y;
        previous = static_cast<int>(row.size());
    }
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(picture.opaque.contains({32, 29}));  // the notch between the lobes
}

TEST(BuiltinPictures, DotBrackets) {
    const Picture picture = decode("Dot Brackets");
    EXPECT_EQ(picture.opaque, rect(30, 30, 33, 33));
    const PointSet left = filter(picture.faint, [](int x, int) { return x < 32; });
    const PointSet right = filter(picture.faint, [](int x, int) { return x > 32; });
    // Both filters leave out column 32, so a faint pixel there would make the sum fall short.
    EXPECT_EQ(left.size() + right.size(), picture.faint.size());
    EXPECT_EQ(box_of(left), (Box{8, 15, 17, 49}));
    EXPECT_EQ(box_of(right), (Box{47, 15, 56, 49}));
    // The brackets mirror about column 32 (8 to 56, 17 to 47), although the dot between them is
    // centred on the line between columns 31 and 32.
    EXPECT_EQ(mirrored(left, 64), right);
    // Thick and curved: several pixels across at the middle row, the ends
    // turned in towards the dot.
    EXPECT_GE(filter(left, [](int, int y) { return y == 32; }).size(), 3u);
    EXPECT_EQ(box_of(filter(left, [](int, int y) { return y == 15; })).right, 17);
    EXPECT_EQ(box_of(filter(left, [](int, int y) { return y == 32; })).left, 8);
}

TEST(BuiltinPictures, Arrows) {
    const Picture picture = decode("Arrows");
    EXPECT_EQ(picture.opaque, centre_dot);
    // Row 23 is the tip of the upper arrow. The side arrows start at row 29, so this cut separates
    // it from the other three.
    const PointSet top = filter(picture.arrow, [](int, int y) { return y <= 23; });
    EXPECT_EQ(box_of(top), (Box{29, 6, 34, 23}));
    // Tapering from 6 wide at the outer end to 2 at the tip, centred.
    std::size_t previous = 6;
    for (int y = 6; y <= 23; ++y) {
        int count = 0;
        for (auto [x, row] : top) count += row == y;
        // Equal neighbours are allowed, because 18 rows share the few widths from 6 down to 2.
        EXPECT_LE(static_cast<std::size_t>(count), previous) << y;
        EXPECT_TRUE(top.contains({31, y}) && top.contains({32, y})) << y;
        previous = static_cast<std::size_t>(count);
        if (y == 6) {
            EXPECT_EQ(count, 6);
        }
        if (y == 23) {
            EXPECT_EQ(count, 2);
        }
    }
    // The other three are the same arrow turned towards the centre.
    PointSet expected = top;
    // Reflecting and swapping coordinates places the others: the tip pixel (31, 23) gives (31, 40)
    // below, (23, 31) on the left and (40, 31) on the right.
    for (auto [x, y] : top) {
        expected.insert({x, 63 - y});
        expected.insert({y, x});
        expected.insert({63 - y, x});
    }
    EXPECT_EQ(picture.arrow, expected);
}

TEST(BuiltinPictures, Hybrid) {
    const Picture picture = decode("Hybrid");
    const PointSet lines = join({rect(9, 32, 24, 32), rect(40, 32, 55, 32)});
    PointSet ring;
    // set_difference needs sorted input, which the sets provide by their own ordering.
    std::ranges::set_difference(picture.opaque, lines, std::inserter(ring, ring.end()));
    // Only line pixels that are present get subtracted. One missing from the picture would make
    // this sum one too large.
    EXPECT_EQ(ring.size() + lines.size(), picture.opaque.size());
    EXPECT_EQ(box_of(ring), (Box{29, 29, 35, 35}));
    EXPECT_FALSE(ring.contains({32, 32}));
    PointSet turned;
    for (auto [x, y] : ring) turned.insert({y, x});
    // Symmetry about the diagonal, together with the left-right mirror below, also implies
    // symmetry under quarter turns and top to bottom.
    EXPECT_EQ(turned, ring);
    EXPECT_EQ(mirrored(ring, 64), ring);
}

TEST(BuiltinPictures, Flyeye) {
    const Picture picture = decode("Flyeye");
    EXPECT_EQ(box_of(join({picture.opaque, picture.faint})), (Box{20, 25, 44, 39}));
    EXPECT_FALSE(picture.faint.empty());
    // The faint part is confined to the three columns around 32, where the two rings meet.
    EXPECT_EQ(box_of(picture.faint).left, 31);
    EXPECT_EQ(box_of(picture.faint).right, 33);
    EXPECT_TRUE(picture.opaque.contains({32, 32}));  // the rings touch at the centre column
    EXPECT_EQ(mirrored(picture.opaque, 64), picture.opaque);
    // Outlines, not discs: the middle of each ring is empty.
    EXPECT_FALSE(picture.opaque.contains({26, 32}));
    EXPECT_FALSE(picture.opaque.contains({38, 32}));
}

TEST(BuiltinPictures, HeartOutline) {
    const Picture picture = decode("<3");
    PointSet outline;
    std::ranges::set_difference(picture.opaque, centre_dot, std::inserter(outline, outline.end()));
    // Holds only if all four dot pixels were in the picture and separate from the outline.
    EXPECT_EQ(outline.size() + centre_dot.size(), picture.opaque.size());
    EXPECT_EQ(box_of(outline), (Box{16, 19, 47, 45}));
    // This heart spans columns 16 to 47, so its axis lies between 31 and 32 and the sum is 63,
    // unlike the small heart's 64.
    EXPECT_EQ(mirrored(outline, 63), outline);
    // One pixel wide: no 2 x 2 block anywhere on the outline.
    for (auto [x, y] : outline)
        EXPECT_FALSE(outline.contains({x + 1, y}) && outline.contains({x, y + 1}) && outline.contains({x + 1, y + 1}))
            << x << "," << y;
    // Open inside: nothing between the outline and the dot on the centre row.
    for (int x = 20; x < 31; ++x) EXPECT_FALSE(outline.contains({x, 31})) << x;
}

}  // namespace
}  // namespace builtin_pictures_test
}  // namespace pexlor::core
