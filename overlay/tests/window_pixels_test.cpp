/*
 * Checks that write_premultiplied, which works from a composed picture and a target rectangle,
 * fills the window memory exactly as a plain conversion would. One test composes a cross at
 * several scales and compares the bytes with core::to_premultiplied_bgra; the other expects a
 * blank picture to give zeros. Both start from memory filled with 0xAB, so a byte left unwritten
 * shows as a difference.
 */
#include "overlay/crosshair/window_pixels.hpp"

#include <gtest/gtest.h>

#include "core/raster/color.hpp"

namespace pexlor::overlay {
namespace window_pixels_test {
namespace {

CrosshairFrames cross_frames() {
    CrosshairFrames frames{{{std::vector<std::uint8_t>(9 * 9 * 4, 0), 0}}, 9, 9};
    auto& px = frames.frames[0].pixels;
    for (std::size_t i = 0; i < 9; ++i) {
        for (const std::size_t at : {(4 * 9 + i) * 4, (i * 9 + 4) * 4}) {
            // Red climbs from 0 to 240 along each arm and alpha alternates between 255 and 128, so
            // misplaced pixels and wrong premultiplication both change the bytes.
            px[at] = static_cast<std::uint8_t>(30 * i);
            px[at + 1] = 200;
            px[at + 2] = 7;
            px[at + 3] = static_cast<std::uint8_t>(i % 2 == 0 ? 255 : 128);
        }
    }
    return frames;
}

// The plain conversion of the whole picture is what the window must get.
TEST(WindowPixels, ConvertingTheExtentGivesTheWholePictureConverted) {
    const auto frames = cross_frames();
    CrosshairAppearance look;
    look.visible = true;
    RingSettings ring;
    ring.enabled = true;  // a window larger than the canvas: empty rows and margins
    ring.maxRadius = 20;
    for (const double scale : {1.0, 2.5, 4.0}) {
        look.scale = scale;
        const auto composed = compose_crosshair({frames, 0, look, ring, {800, 600}});
        // A refused composition holds another alternative, and std::get then throws and fails the
        // test.
        const auto& picture = std::get<CrosshairPicture>(composed);
        std::vector<std::uint8_t> window_memory(picture.rgba.size(), 0xAB);  // whatever the memory held
        write_premultiplied(picture, {0, 0, picture.width, picture.height}, window_memory);
        EXPECT_EQ(window_memory, core::to_premultiplied_bgra(picture.rgba, 1.0)) << scale;
    }
}

TEST(WindowPixels, AnEmptyExtentClearsTheWindow) {
    CrosshairPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgba.assign(24, 0);
    std::vector<std::uint8_t> window_memory(24, 0xAB);
    write_premultiplied(picture, {0, 0, picture.width, picture.height}, window_memory);
    EXPECT_EQ(window_memory, std::vector<std::uint8_t>(24, 0));
}

}  // namespace
}  // namespace window_pixels_test
}  // namespace pexlor::overlay
