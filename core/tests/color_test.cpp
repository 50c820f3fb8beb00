#include "core/raster/color.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <cmath>

#include <gtest/gtest.h>

namespace pexlor::core {
namespace color_test {
namespace {

TEST(ParseHexColor, AcceptedForms) {
    struct Case { std::string text; RgbaColor colour; };
    const Case cases[] = {
        {" ##FFF ", 0xFFFFFFFF},
        {"\u3000\t#fff\u00a0\n", 0xFFFFFFFF},  // Unicode White_Space, not just ASCII
        {"#0a1b2c3d", 0x3d2c1b0a},
        {"#abc", 0xFFccbbaa},
        {"#+f+f+f", 0xFF0f0f0f},
        {"+1+2+3+4", 0x04030201},
        {"102030", 0xFF302010},
        {"#AbCdEf", 0xFFEFCDAB},
        {"###00000000", 0x00000000},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), std::optional{c.colour}) << c.text;
}

TEST(ParseHexColor, RejectedTexts) {
    const std::string cases[] = {
        "#ffff", "#", "", "   ", "#ff00gg", "#+++", "#-1-1-1", "#f+f+f+", "#12345",
        "#1234567", "#123456789", "# fff", "#ff ff ff", "0x123456",
        "#ff\xc3\xa9" "ff",      // 6 bytes holding a non-ASCII character
        "#ffffff\xc3\xa9",       // 8 bytes likewise
        "#\xef\xbc\x91" "23",     // fullwidth digit one
    };
    for (const auto& text : cases) EXPECT_EQ(parse_hex_color(text), std::nullopt) << text;
}

TEST(ToPremultipliedBgra, RoundedAlphaAndIntegerPremultiplication) {
    struct Case { std::vector<std::uint8_t> rgba; double opacity; std::vector<std::uint8_t> bgra; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{255, 128, 0, 200}, 0.5, {0, 50, 100, 100}},
        {{255, 255, 255, 255}, 0.5, {128, 128, 128, 128}},  // 255 * 0.5 = 127.5 rounds to 128
        {{10, 20, 30, 200}, 2, {30, 20, 10, 255}},
        {{10, 20, 30, 200}, -1, {0, 0, 0, 0}},
        {{10, 20, 30, 200}, nan, {0, 0, 0, 0}},
        {{1, 2, 3, 4, 200, 100, 50, 255}, 1, {0, 0, 0, 4, 50, 100, 200, 255}},
        {{}, 1, {}},
        // Four pixels at a time: transparent ones keep no colour, one opaque pixel among them, a tail pixel.
        {{9, 9, 9, 0, 9, 9, 9, 0, 255, 0, 0, 255, 9, 9, 9, 0, 1, 2, 3, 0}, 1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{9, 9, 9, 200, 9, 9, 9, 200, 9, 9, 9, 200, 9, 9, 9, 200}, 0.001, std::vector<std::uint8_t>(16, 0)},
        // Four opaque pixels: only red and blue trade places, unless the opacity lowers alpha.
        {{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 250, 251, 252, 255}, 1,
         {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 252, 251, 250, 255}},
        {{0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200, 255}, 0.5,
         {100, 0, 0, 128, 100, 0, 0, 128, 100, 0, 0, 128, 100, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_premultiplied_bgra(c.rgba, c.opacity), c.bgra) << c.opacity;
        std::vector<std::uint8_t> into(c.rgba.size(), 0xAB);  // memory owned elsewhere, not cleared first
        to_premultiplied_bgra_into(c.rgba, c.opacity, std::span<std::uint8_t>(into));
        EXPECT_EQ(into, c.bgra) << c.opacity;
    }
}

// Every colour byte at every alpha, neighbours differing so that no pixel
// repeats the one before: at full opacity and through the opacity's table.
TEST(ToPremultipliedBgra, EveryColourByteAndAlpha) {
    std::vector<std::uint8_t> rgba;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned c = 0; c < 256; ++c)
            rgba.insert(rgba.end(), {std::uint8_t(c), std::uint8_t(c * 7), std::uint8_t(255 - c), std::uint8_t(a)});
    for (const double opacity : {1.0, 0.85}) {
        const auto bgra = to_premultiplied_bgra(rgba, opacity);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            const unsigned a = static_cast<unsigned>(std::round(rgba[i + 3] * opacity));
            ASSERT_EQ(bgra[i], (rgba[i + 2] * a + 127) / 255) << i << " at " << opacity;
            ASSERT_EQ(bgra[i + 1], (rgba[i + 1] * a + 127) / 255) << i << " at " << opacity;
            ASSERT_EQ(bgra[i + 2], (rgba[i] * a + 127) / 255) << i << " at " << opacity;
            ASSERT_EQ(bgra[i + 3], a) << i << " at " << opacity;
        }
    }
}

}  // namespace
}  // namespace color_test
}  // namespace pexlor::core
