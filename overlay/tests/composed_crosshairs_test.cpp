#include "overlay/crosshair/composed_crosshairs.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "overlay/crosshair/revised_frames.hpp"
#include "overlay/crosshair/window_pixels.hpp"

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

// What the kept rows write into a window whose memory holds other bytes.
std::vector<std::uint8_t> window_bytes(const KeptCrosshair& kept) {
    const auto& picture = std::get<CrosshairPicture>(kept.composition);
    std::vector<std::uint8_t> bgra(std::size_t{picture.width} * picture.height * 4, 0xA5);
    write_rows(kept.rows, bgra);
    return bgra;
}

// Whether a frame is kept or composed again once the budget is spent, what
// comes out is what composing it afresh gives; with the ring on the picture
// itself is handed out too, for the ring's box. One cache goes through
// every look, so each new look is drawn into the buffers of the last.
TEST(ComposedCrosshairs, GiveWhatComposingAfreshGivesWithinAndBeyondTheBudget) {
    const CrosshairFrames frames = two_frames();
    const auto look_with = [](auto change) {
        CrosshairAppearance look;
        look.visible = true;
        look.scale = 3.0;
        look.outlineColor = 0xFF000000u;
        change(look);
        return look;
    };
    const CrosshairAppearance looks[] = {
        look_with([](CrosshairAppearance&) {}),
        look_with([](CrosshairAppearance& l) { l.gap = 3.0; l.thickness = 2.0; }),
        look_with([](CrosshairAppearance& l) { l.opacity = 0.45; l.colorMask = 0x80FF8040u; l.outlineColor = 0x90102030u; }),
        look_with([](CrosshairAppearance& l) { l.scale = 1.37; l.outlineColor.reset(); }),
        look_with([](CrosshairAppearance& l) { l.scale = 5.0; l.gap = 2.0; }),
    };
    for (const bool ring_on : {false, true}) {
        RingSettings ring;
        ring.enabled = ring_on;
        for (const std::size_t room_for : {std::size_t{0}, std::size_t{1}}) {
            // Room for every frame, or for one frame's bytes: the second is composed on every call.
            std::optional<ComposedCrosshairs> kept;
            for (const auto& look : looks) {
                const auto fresh = [&](std::size_t index) {
                    return window_bytes(compose_crosshair({frames, index, look, ring, {1920, 1080}}));
                };
                const std::vector<std::uint8_t> expected[] = {fresh(0), fresh(1)};
                if (!kept) kept.emplace(room_for == 0 ? ComposedCrosshairs::kKeptBytes : expected[0].size() + 1024);
                for (const std::size_t index : {0, 1, 0, 1, 1, 5}) {
                    const KeptCrosshair& got = kept->get({frames, index, look, ring, {1920, 1080}}, 1);
                    const auto& want = expected[index < 2 ? index : 0];
                    // With the ring the picture keeps its pixels for the ring's box too.
                    if (ring_on) {
                        EXPECT_EQ(window_bytes(got.composition), want) << index << " of room " << room_for;
                    }
                    EXPECT_EQ(window_bytes(got), want) << index << " of room " << room_for;
                }
            }
        }
    }
}

// Frames under a new revision are composed again, even at the same size and
// with every other input the same; the frames are not compared. A thickness
// and an outline keep the shape they made: the new frames make theirs anew.
TEST(ComposedCrosshairs, ComposeAgainUnderANewRevision) {
    CrosshairAppearance plain;
    plain.visible = true;
    CrosshairAppearance shaped = plain;
    shaped.thickness = 2.0;
    shaped.outlineColor = 0xFF000000u;
    const RingSettings ring;
    for (const auto& look : {plain, shaped}) {
        RevisedFrames frames;
        frames = two_frames();
        ComposedCrosshairs kept;
        const auto before = window_bytes(kept.get({*frames, 0, look, ring, {1920, 1080}}, frames.revision()));
        CrosshairFrames changed = *frames;
        for (std::size_t i = 3; i < changed.frames[0].pixels.size(); i += 4 * 5) changed.frames[0].pixels[i] = 0;
        frames = std::move(changed);
        const auto after = window_bytes(kept.get({*frames, 0, look, ring, {1920, 1080}}, frames.revision()));
        EXPECT_NE(after, before);
        EXPECT_EQ(after, window_bytes(compose_crosshair({*frames, 0, look, ring, {1920, 1080}})));
    }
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
