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
        EXPECT_EQ(event->index(), static_cast<std::size_t>(id - 1));
    }
    for (const int id : {0, 10, 99, 100, -1}) EXPECT_FALSE(hotkey_event(id)) << id;
}

TEST(OverlayMessages, DefaultAudioOverlayIsTheRadarSwitchedOff) {
    const AudioOverlay audio = default_audio_overlay();
    EXPECT_FALSE(audio.visible);
    EXPECT_EQ(audio.frame.left, std::vector<float>(128, -80.0f));
    EXPECT_EQ(audio.frame.right, std::vector<float>(128, -80.0f));
    EXPECT_FALSE(audio.frame.running);
    EXPECT_EQ(audio.accentColour, 0xFFBCE55Eu);
    EXPECT_EQ(audio.style, 2);
    EXPECT_EQ(audio.slices, 12u);
    EXPECT_EQ(audio.sectorBars, 5u);
}

TEST(OverlayMessages, CrosshairFramesFromAProfile) {
    core::Profile profile;
    profile.width = 1;
    profile.height = 2;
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
