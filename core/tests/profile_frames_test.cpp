/*
 * Covers how a profile's Base64 pixel texts become raw RGBA frames. A profile without animation
 * frames yields its still picture as a single frame; otherwise the animation's frames are decoded
 * in order with their delays. Bad data gives an error text in place of frames.
 */
#include "core/picture/profile_frames.hpp"

#include <gtest/gtest.h>

#include "core/common/base64.hpp"

namespace pexlor::core {
namespace profile_frames_test {
namespace {

// One RGBA pixel takes four bytes, so a 2x1 picture needs pixels_text(8, ...).
std::string pixels_text(std::size_t bytes, std::uint8_t fill) { return base64_encode(std::vector<std::uint8_t>(bytes, fill)); }

Profile profile_of(std::uint32_t w, std::uint32_t h, std::string pixels, std::optional<Animation> animation = std::nullopt) {
    Profile profile;
    profile.width = w;
    profile.height = h;
    profile.pixels = std::move(pixels);
    profile.animation = std::move(animation);
    return profile;
}

TEST(ProfileFrames, StillPictureIsOneFrameWithDelayZero) {
    struct Case { const char* name; Profile profile; };
    // An animation that is present but has no frames must behave like none at all.
    const Case cases[] = {
        {"no animation", profile_of(2, 1, pixels_text(8, 9))},
        {"empty animation", profile_of(2, 1, pixels_text(8, 9), Animation{})},
    };
    for (const auto& c : cases) {
        const auto frames = profile_frames(c.profile);
        ASSERT_TRUE(frames) << c.name << ": " << frames.error();
        ASSERT_EQ(frames->size(), 1u) << c.name;
        EXPECT_EQ((*frames)[0], (RgbaFrame{std::vector<std::uint8_t>(8, 9), 0})) << c.name;
    }
    // A 0x0 picture needs zero bytes, so empty text is valid and gives one empty frame, not an
    // error and not an empty list.
    const auto empty = profile_frames(profile_of(0, 0, ""));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, std::vector<RgbaFrame>{RgbaFrame{}});
}

TEST(ProfileFrames, AnimationFramesKeepOrderAndDelays) {
    // The middle delay of 0 must come through as it is, neither raised to a minimum nor dropped.
    const Animation animation{{{pixels_text(4, 1), 40}, {pixels_text(4, 2), 0}, {pixels_text(4, 3), 1000}}};
    // The still picture is not looked at when the animation has frames.
    const auto frames = profile_frames(profile_of(1, 1, "not base64", animation));
    ASSERT_TRUE(frames) << frames.error();
    const std::vector<RgbaFrame> expected{{std::vector<std::uint8_t>(4, 1), 40}, {std::vector<std::uint8_t>(4, 2), 0}, {std::vector<std::uint8_t>(4, 3), 1000}};
    EXPECT_EQ(*frames, expected);
}

TEST(ProfileFrames, BadPixelsFailWithTheirMessage) {
    const std::string good = pixels_text(4, 7);
    struct Case { const char* name; Profile profile; const char* text; };
    // Each 1x1 case needs exactly four decoded bytes. BwcHBw is the right four bytes of 7 with the
    // closing == left off, so only the padding is wrong; the url-safe case has the right length
    // and padding but uses - and _. A frame that decodes to the wrong size has its own message,
    // while one that does not decode shares the still picture's. With two bad frames the first
    // decides: @@@@ fails to decode before the short second frame matters.
    const Case cases[] = {
        {"still too short", profile_of(1, 1, pixels_text(3, 7)), "Invalid crosshair pixel data."},
        {"still too long", profile_of(1, 1, pixels_text(8, 7)), "Invalid crosshair pixel data."},
        {"still not base64", profile_of(1, 1, "!!!!"), "Invalid crosshair pixel data."},
        {"still unpadded", profile_of(1, 1, "BwcHBw"), "Invalid crosshair pixel data."},
        {"still url-safe alphabet", profile_of(1, 1, base64url_encode(std::vector<std::uint8_t>{0xFB, 0xFF, 0xFF, 0xFF}) + "=="),
         "Invalid crosshair pixel data."},
        {"frame wrong size", profile_of(1, 1, good, Animation{{{good, 10}, {pixels_text(8, 7), 10}}}), "Invalid animation frame size."},
        {"frame unpadded", profile_of(1, 1, good, Animation{{{"BwcHBw", 10}}}), "Invalid crosshair pixel data."},
        {"first bad frame wins", profile_of(1, 1, good, Animation{{{"@@@@", 10}, {pixels_text(1, 7), 10}}}), "Invalid crosshair pixel data."},
        // width * height * 4 in 64 bits: 2^16 * 2^16 * 4 must not wrap to 0 and accept an empty text.
        {"size overflow", profile_of(65536, 65536, ""), "Invalid crosshair pixel data."},
        // 2^31 * 2^31 * 4 is 2^64: it wraps to 0 in 64 bits, so it must be refused, not computed.
        {"size wrapping to zero", profile_of(2147483648u, 2147483648u, ""), "Invalid crosshair pixel data."},
        {"frame size wrapping to zero", profile_of(2147483648u, 2147483648u, "", Animation{{{"", 10}}}),
         "Invalid animation frame size."},
    };
    for (const auto& c : cases) {
        const auto frames = profile_frames(c.profile);
        ASSERT_FALSE(frames) << c.name;
        EXPECT_EQ(frames.error(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace profile_frames_test
}  // namespace pexlor::core
