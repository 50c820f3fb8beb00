#include "overlay/engine/composed_crosshairs.hpp"

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/engine/revised_frames.hpp"
#include "overlay/engine/window_pixels.hpp"

namespace pexlor::overlay {
namespace composed_crosshairs_test {
namespace {

CrosshairFrames two_frames() {
    CrosshairFrames frames{{}, 40, 40};
    for (const auto key : {"cross", "square"}) {
        auto raster = core::create_raster(40, 40);
        core::draw_shape(*raster, key, 0xFF20C0FFu, {14, 2, 4});
        frames.frames.push_back({raster->pixels, 50});
    }
    return frames;
}

std::vector<std::uint8_t> window_bytes(const CrosshairComposition& composition) {
    const auto& picture = std::get<CrosshairPicture>(composition);
    std::vector<std::uint8_t> bgra(std::size_t{picture.width} * picture.height * 4, 0xA5);
    write_premultiplied(picture, bgra);
    return bgra;
}

// Whether a frame is kept or composed again once the budget is spent, what
// comes out is what composing it afresh gives; with the ring on the picture
// itself is handed out, for the ring to be drawn on.
TEST(ComposedCrosshairs, GiveWhatComposingAfreshGivesWithinAndBeyondTheBudget) {
    const CrosshairFrames frames = two_frames();
    CrosshairAppearance look;
    look.visible = true;
    look.scale = 3.0;
    look.outlineColor = 0xFF000000u;
    for (const bool ring_on : {false, true}) {
        RingSettings ring;
        ring.enabled = ring_on;
        const auto fresh = [&](std::size_t index) {
            return window_bytes(compose_crosshair({frames, index, look, ring, {1920, 1080}}));
        };
        const std::vector<std::uint8_t> expected[] = {fresh(0), fresh(1)};
        // Room for one frame's bytes: the second is composed on every call.
        for (const std::size_t budget : {ComposedCrosshairs::kKeptBytes, expected[0].size() + 1024}) {
            ComposedCrosshairs kept(budget);
            for (const std::size_t index : {0, 1, 0, 1, 1, 5}) {
                const KeptCrosshair& got = kept.get({frames, index, look, ring, {1920, 1080}}, 1);
                const auto& want = expected[index < 2 ? index : 0];
                if (ring_on) {
                    EXPECT_TRUE(got.bgra.empty());
                    EXPECT_EQ(window_bytes(got.composition), want) << index << " of budget " << budget;
                } else {
                    EXPECT_EQ(got.bgra, want) << index << " of budget " << budget;
                }
            }
        }
    }
}

// Frames under a new revision are composed again, even at the same size and
// with every other input the same; the frames are not compared.
TEST(ComposedCrosshairs, ComposeAgainUnderANewRevision) {
    CrosshairAppearance look;
    look.visible = true;
    const RingSettings ring;
    RevisedFrames frames;
    frames = two_frames();
    ComposedCrosshairs kept;
    const auto before = kept.get({*frames, 0, look, ring, {1920, 1080}}, frames.revision()).bgra;
    CrosshairFrames changed = *frames;
    for (std::size_t i = 3; i < changed.frames[0].pixels.size(); i += 4 * 5) changed.frames[0].pixels[i] = 0;
    frames = std::move(changed);
    const auto after = kept.get({*frames, 0, look, ring, {1920, 1080}}, frames.revision()).bgra;
    EXPECT_NE(after, before);
    EXPECT_EQ(after, window_bytes(compose_crosshair({*frames, 0, look, ring, {1920, 1080}})));
}

// A replacement draws a revision no frames had; a copy keeps its revision
// with its pixels; what is moved from is empty at the empty frames' revision.
TEST(RevisedFrames, ReplacementCopyAndMove) {
    RevisedFrames first, second;
    EXPECT_EQ(first.revision(), 0u);
    first = two_frames();
    second = two_frames();
    EXPECT_NE(first.revision(), 0u);
    EXPECT_NE(first.revision(), second.revision());
    const std::uint64_t taken = first.revision();
    first = two_frames();
    EXPECT_NE(first.revision(), taken);

    const RevisedFrames copy = first;
    EXPECT_EQ(copy.revision(), first.revision());
    EXPECT_EQ(*copy, *first);
    RevisedFrames moved = std::move(first);
    EXPECT_EQ(moved.revision(), copy.revision());
    EXPECT_EQ(*moved, *copy);
    EXPECT_EQ(first.revision(), 0u);  // NOLINT(bugprone-use-after-move): what is left is the point
    EXPECT_EQ(*first, CrosshairFrames{});
    second = std::move(moved);
    EXPECT_EQ(second.revision(), copy.revision());
    EXPECT_EQ(moved.revision(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved->frames.empty());
}

}  // namespace
}  // namespace composed_crosshairs_test
}  // namespace pexlor::overlay
