#include "overlay/engine/composed_crosshairs.hpp"

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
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
                const KeptCrosshair& got = kept.get({frames, index, look, ring, {1920, 1080}});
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

}  // namespace
}  // namespace composed_crosshairs_test
}  // namespace pexlor::overlay
