/*
 * Checks two conversions used when a crosshair is shared: a raw name is trimmed, cut to 100
 * characters and replaced by a fallback when nothing is left, and RGBA frames become base64 text
 * frames that keep their delays.
 */
#include "core/share/share_name.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/share/animation_frames.hpp"

namespace pexlor::core {
namespace share_name_test {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ShareName, TrimsAndCutsByScalar) {
    struct Case { const char* name; std::string in, out; };
    const Case cases[] = {
        {"kept", "Dot", "Dot"},
        {"trimmed", " \t Dot\r\n", "Dot"},
        {"unicode white space trimmed", "\xE3\x80\x80" "Dot\xC2\xA0", "Dot"},
        {"inside kept", "Red  dot", "Red  dot"},
        {"empty", "", "Shared crosshair"},
        {"only spaces", "     ", "Shared crosshair"},
        {"only unicode spaces", "\xE2\x80\x83\xC2\x85", "Shared crosshair"},
        {"150 ascii", repeat("a", 150), repeat("a", 100)},
        {"exactly 100", repeat("b", 100), repeat("b", 100)},
        // 100 two-byte characters are 200 bytes and stay whole.
        {"100 two-byte", repeat("\xC3\xA9", 100), repeat("\xC3\xA9", 100)},
        {"101 three-byte", repeat("\xE2\x82\xAC", 101), repeat("\xE2\x82\xAC", 100)},
        // The cut may leave white space at the end; it is not trimmed again.
        {"space left by the cut", repeat("c", 99) + " d", repeat("c", 99) + " "},
        {"trimmed before the cut", "  " + repeat("e", 100) + "f", repeat("e", 100)},
    };
    // The multi-byte rows tell a cut by characters from one by bytes: 101 three-byte characters
    // are 303 bytes in and 300 out.
    for (const auto& c : cases) EXPECT_EQ(sanitize_share_name(c.in), c.out) << c.name;
}

TEST(AnimationFromFrames, OneStoredFramePerFrameInOrder) {
    const std::vector<RgbaFrame> frames{{{1, 2, 3, 4}, 40}, {{250, 251, 252, 253}, 0}, {{0, 0, 0, 0}, 4294967295u}};
    const Animation animation = animation_from_frames(frames);
    // The bytes 250 to 253 encode to both "+" and "/", which pins the standard base64 alphabet
    // rather than the URL one. Delays pass unchanged at both ends of the 32-bit range.
    const Animation expected{{{"AQIDBA==", 40}, {"+vv8/Q==", 0}, {"AAAAAA==", 4294967295u}}};
    EXPECT_EQ(animation, expected);
    EXPECT_TRUE(animation_from_frames({}).frames.empty());
}

}  // namespace
}  // namespace share_name_test
}  // namespace pexlor::core
