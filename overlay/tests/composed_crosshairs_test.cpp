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
    write_premultiplied(picture, {0, 0, picture.width, picture.height}, bgra);
    return bgra;
}

// What a kept picture writes into a window whose memory holds other bytes.
std::vector<std::uint8_t> window_bytes(const KeptCrosshair& kept) {
    const auto& picture = std::get<CrosshairPicture>(kept.composition);
    std::vector<std::uint8_t> bgra(std::size_t{picture.width} * picture.height * 4, 0xA5);
    write_kept(kept, bgra);
    return bgra;
}

// The straight pixels a kept picture gives the ring, over the whole window.
std::vector<std::uint8_t> straight_bytes(const KeptCrosshair& kept) {
    const auto& picture = std::get<CrosshairPicture>(kept.composition);
    std::vector<std::uint8_t> rgba(std::size_t{picture.width} * picture.height * 4, 0xA5);
    kept_straight_within(kept, {0, 0, picture.width, picture.height}, rgba);
    return rgba;
}

// Whether a frame is kept or composed again once the budget is spent, what
// comes out is what composing it afresh gives; with the ring on the picture's
// own pixels are handed out too, for the ring's box. One cache goes through
// every look, so each new look is drawn into the buffers of the last. At
// scale 1 with no outline the window is written from the frame itself.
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
    const auto at_scale_1 = [](CrosshairAppearance& l) {
        l.scale = 1.0;
        l.outlineColor.reset();
    };
    const CrosshairAppearance looks[] = {
        look_with([](CrosshairAppearance&) {}),
        look_with([](CrosshairAppearance& l) { l.gap = 3.0; l.thickness = 2.0; }),
        look_with([](CrosshairAppearance& l) { l.opacity = 0.45; l.colorMask = 0x80FF8040u; l.outlineColor = 0x90102030u; }),
        look_with([](CrosshairAppearance& l) { l.scale = 1.37; l.outlineColor.reset(); }),
        look_with(at_scale_1),
        look_with([&](CrosshairAppearance& l) { at_scale_1(l); l.opacity = 0.45; l.gap = 3.0; l.offsetX = -7.5; }),
        look_with([&](CrosshairAppearance& l) { at_scale_1(l); l.gap = 50.0; l.offsetY = 3.25; }),
        look_with([&](CrosshairAppearance& l) { at_scale_1(l); l.colorMask = 0x80FF8040u; }),
        look_with([&](CrosshairAppearance& l) { at_scale_1(l); l.thickness = 2.0; }),
        look_with([](CrosshairAppearance& l) { l.scale = 5.0; l.gap = 2.0; }),
    };
    for (const bool ring_on : {false, true}) {
        RingSettings ring;
        ring.enabled = ring_on;
        for (const int room : {0, 1, 2}) {
            // Room for every frame, for one frame's bytes (the second is
            // composed on every call that shows it after the first), or for none.
            std::optional<ComposedCrosshairs> kept;
            for (const auto& look : looks) {
                const auto fresh = [&](std::size_t index) {
                    return compose_crosshair({frames, index, look, ring, {1920, 1080}});
                };
                const CrosshairComposition expected[] = {fresh(0), fresh(1)};
                const std::size_t one_frame = std::get<CrosshairPicture>(expected[0]).rgba.size() + 1024;
                if (!kept) kept.emplace(room == 0 ? ComposedCrosshairs::kKeptBytes : room == 1 ? one_frame : 0);
                for (const std::size_t index : {0, 1, 0, 1, 1, 5}) {
                    const KeptCrosshair& got = kept->get({frames, index, look, ring, {1920, 1080}}, 1);
                    const auto& want = expected[index < 2 ? index : 0];
                    if (ring_on) {
                        EXPECT_EQ(straight_bytes(got), std::get<CrosshairPicture>(want).rgba) << index << " of room " << room;
                    }
                    EXPECT_EQ(window_bytes(got), window_bytes(want)) << index << " of room " << room;
                }
            }
        }
    }
}

// Each frame is composed once each time the frames, the look or the frame
// shown change, kept or not: a ring step asks for the same frame again, and
// an index out of range shows frame 0. A frame written from the frame itself
// keeps none of its pixels, so a little room keeps every such frame.
TEST(ComposedCrosshairs, ComposeOncePerChangeOfTheFrameShown) {
    const CrosshairFrames frames = two_frames();
    CrosshairAppearance scaled;
    scaled.visible = true;
    scaled.scale = 3.0;
    scaled.outlineColor = 0xFF000000u;
    CrosshairAppearance plain;
    plain.visible = true;
    CrosshairAppearance faded = plain;
    faded.opacity = 0.5;
    struct Step {
        std::size_t frame;
        const CrosshairAppearance* look;
    };
    struct Case {
        const char* what;
        std::size_t budget;
        bool ring;
        std::vector<Step> steps;
        std::size_t compositions;
        std::size_t kept_frames;
    };
    const Case cases[] = {
        {"no budget, the ring stepping on each frame", 0, true,
         {{0, &scaled}, {0, &scaled}, {0, &scaled}, {1, &scaled}, {1, &scaled}, {0, &scaled}, {0, &scaled}}, 3, 0},
        {"no budget, no ring", 0, false, {{0, &scaled}, {1, &scaled}, {1, &scaled}, {0, &scaled}, {1, &scaled}}, 4, 0},
        {"no budget, written from the frame, the ring stepping", 0, true,
         {{0, &plain}, {0, &plain}, {1, &plain}, {1, &plain}, {1, &plain}, {0, &plain}}, 3, 0},
        {"no budget, an index out of range", 0, true, {{0, &scaled}, {7, &scaled}, {0, &scaled}, {1, &scaled}}, 2, 0},
        {"no budget, a new look on the same frame", 0, true,
         {{0, &plain}, {0, &faded}, {0, &faded}, {0, &scaled}, {1, &scaled}}, 4, 0},
        {"every frame kept", ComposedCrosshairs::kKeptBytes, true,
         {{0, &scaled}, {1, &scaled}, {0, &scaled}, {1, &scaled}, {0, &scaled}}, 2, 2},
        {"every frame kept, a new look composes them again", ComposedCrosshairs::kKeptBytes, false,
         {{0, &scaled}, {1, &scaled}, {0, &plain}, {1, &plain}, {0, &plain}}, 4, 2},
        {"a little room, written from the frame", 16384, true, {{0, &plain}, {1, &plain}, {0, &plain}, {1, &plain}}, 2, 2},
        {"a little room, composed", 16384, true, {{0, &scaled}, {1, &scaled}, {0, &scaled}, {1, &scaled}}, 4, 0},
    };
    for (const auto& c : cases) {
        RingSettings ring;
        ring.enabled = c.ring;
        ComposedCrosshairs kept(c.budget);
        for (const Step& step : c.steps) (void)kept.get({frames, step.frame, *step.look, ring, {1920, 1080}}, 1);
        EXPECT_EQ(kept.compositions(), c.compositions) << c.what;
        EXPECT_EQ(kept.kept_frames(), c.kept_frames) << c.what;
    }
}

// The ring's box and the last ring's box are written alone: within them the
// bytes and the straight pixels of the whole window, outside them nothing.
TEST(ComposedCrosshairs, ABoxIsWrittenAsTheWholeWindowHasIt) {
    const CrosshairFrames frames = two_frames();
    CrosshairAppearance plain;
    plain.visible = true;
    plain.gap = 3.0;
    plain.opacity = 0.7;
    CrosshairAppearance scaled = plain;
    scaled.scale = 3.0;
    scaled.outlineColor = 0xFF000000u;
    RingSettings ring;
    ring.enabled = true;
    for (const auto* look : {&plain, &scaled}) {
        ComposedCrosshairs composed;
        const KeptCrosshair& kept = composed.get({frames, 1, *look, ring, {1920, 1080}}, 1);
        const auto& picture = std::get<CrosshairPicture>(kept.composition);
        const std::uint64_t w = picture.width, h = picture.height;
        const std::vector<std::uint8_t> whole = window_bytes(kept), straight = straight_bytes(kept);
        const PixelBox boxes[] = {{0, 0, w, h}, {w / 2 - 20, h / 2 - 20, w / 2 + 7, h / 2 + 31}, {w - 3, 0, w + 40, 5},
                                  {10, 10, 10, 50}};
        for (const PixelBox& box : boxes) {
            std::vector<std::uint8_t> bgra(w * h * 4, 0xA5), rgba(w * h * 4, 0xA5);
            write_kept_within(kept, box, bgra);
            kept_straight_within(kept, box, rgba);
            for (std::uint64_t y = 0; y < h; ++y)
                for (std::uint64_t x = 0; x < w; ++x) {
                    const bool inside = x >= box.min_x && x < box.max_x && y >= box.min_y && y < box.max_y;
                    for (std::uint64_t c = 0; c < 4; ++c) {
                        const std::uint64_t at = (y * w + x) * 4 + c;
                        ASSERT_EQ(bgra[at], inside ? whole[at] : 0xA5) << x << "," << y << " scale " << look->scale;
                        ASSERT_EQ(rgba[at], inside ? straight[at] : 0xA5) << x << "," << y << " scale " << look->scale;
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
