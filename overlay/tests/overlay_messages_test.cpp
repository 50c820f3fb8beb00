/*
 * Checks how hotkey ids become events and how a stored profile becomes crosshair frames. Both
 * report bad input through the return value: an unknown id gives no event, and pixels that cannot
 * be decoded give an error text.
 */
#include "overlay/messages/overlay_messages.hpp"

#include <gtest/gtest.h>

#include "core/common/base64.hpp"

namespace pexlor::overlay {
namespace overlay_messages_test {
namespace {

TEST(OverlayMessages, HotkeyIdsOneToNineAreTheNineActions) {
    for (int id = 1; id <= 9; ++id) {
        const auto event = hotkey_event(id);
        ASSERT_TRUE(event) << id;
        // Ids map to consecutive alternatives, id 1 to index 0 and id 9 to index 8, so reordering
        // them breaks this.
        EXPECT_EQ(event->index(), static_cast<std::size_t>(id - 1));
    }
    for (const int id : {0, 10, 99, 100, -1}) EXPECT_FALSE(hotkey_event(id)) << id;
}

TEST(OverlayMessages, CrosshairFramesFromAProfile) {
    core::Profile profile;
    profile.width = 1;
    profile.height = 2;
    // Four bytes a pixel: 1 x 2 x 4 = 8.
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    profile.pixels = core::base64_encode(pixels);
    const auto frames = CrosshairFrames::from_profile(profile);
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(frames->width, 1u);
    EXPECT_EQ(frames->height, 2u);
    ASSERT_EQ(frames->frames.size(), 1u);
    EXPECT_EQ(frames->frames[0].pixels, pixels);
    profile.pixels = "not base64!";
    const auto broken = CrosshairFrames::from_profile(profile);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Invalid crosshair pixel data.");
}

}  // namespace
}  // namespace overlay_messages_test
}  // namespace pexlor::overlay
