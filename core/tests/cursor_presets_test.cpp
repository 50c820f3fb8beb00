/*
 * Checks the built-in cursor shapes: how a key is normalised, the label and hotspot it gives, the
 * limits on size, and the pixels drawn. The drawing tests go through render, which unwraps the
 * result, and then read single pixels or measure the visible area. Expected values come from the
 * shape's geometry on a canvas four times as wide and high as the cursor, where each final pixel
 * averages a 4 x 4 block, so soft edges have alphas in sixteenths of 255. Label and hotspot
 * lookups accept unknown keys, while rendering refuses them.
 */
#include "core/cursor/cursor_presets.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace pexlor::core {
namespace cursor_presets_test {
namespace {

struct Pixel { std::uint8_t r, g, b, a; };

Pixel pixel_at(const CursorSource& source, std::uint32_t x, std::uint32_t y) {
    // Both at() calls check their range, so a source without frames or a position past the end
    // throws.
    const std::uint8_t* p = &source.frames.at(0).pixels.at((std::size_t{y} * source.width + x) * 4);
    return {p[0], p[1], p[2], p[3]};
}

// A failed render is recorded without stopping the test. The source returned then has no frames,
// so a later pixel_at throws.
CursorSource render(std::string_view key, std::uint32_t size) {
    auto source = render_cursor_preset(key, size);
    EXPECT_TRUE(source.has_value()) << key << ": " << (source ? "" : source.error());
    return source ? *source : CursorSource{};
}

// Starts inside out, so the first visible pixel sets all four bounds. If nothing is visible, the
// minimum stays above the maximum.
struct Extent { std::uint32_t min_x = UINT32_MAX, max_x = 0, min_y = UINT32_MAX, max_y = 0; };

// Every visible pixel has the preset's one colour; returns where they lie and
// whether any edge pixel is partly transparent.
Extent check_colour_and_measure(const CursorSource& source, Pixel colour, bool& has_soft_edge) {
    Extent extent;
    has_soft_edge = false;
    for (std::uint32_t y = 0; y < source.height; ++y)
        for (std::uint32_t x = 0; x < source.width; ++x) {
            const Pixel p = pixel_at(source, x, y);
            if (p.a == 0) {
                // Fully transparent pixels must be zero in all channels, not the preset's colour
                // with alpha 0.
                EXPECT_EQ(p.r | p.g | p.b, 0) << x << "," << y;
                continue;
            }
            // Soft pixels are held to the full colour too, so colour must not be scaled by alpha:
            // an edge pixel of the white dot with alpha 96 still reads 255, 255, 255.
            EXPECT_TRUE(p.r == colour.r && p.g == colour.g && p.b == colour.b) << x << "," << y;
            has_soft_edge |= p.a != 255;
            extent.min_x = std::min(extent.min_x, x);
            extent.max_x = std::max(extent.max_x, x);
            extent.min_y = std::min(extent.min_y, y);
            extent.max_y = std::max(extent.max_y, y);
        }
    return extent;
}

TEST(CursorPresets, KeysLabelsAndHotspots) {
    struct Case { std::string_view key; std::string label; std::pair<double, double> hotspot; };
    // The padded Ring row uses a no-break space and an ideographic space in UTF-8, so trimming has
    // to go beyond ASCII white space. Spaces inside a key are kept, which makes "do t" unknown.
    // Unknown keys fall back to a general label and a centred hotspot.
    const Case cases[] = {
        {"dot", "Dot", {0.5, 0.5}},
        {"ring", "Ring", {0.5, 0.5}},
        {"crosshair", "Crosshair", {0.5, 0.5}},
        {"pointer", "Pointer", {0.125, 0.0625}},
        {" \tPOINTER\n", "Pointer", {0.125, 0.0625}},
        {"\xC2\xA0Ring\xE3\x80\x80", "Ring", {0.5, 0.5}},
        {"arrow", "Cursor", {0.5, 0.5}},
        {"", "Cursor", {0.5, 0.5}},
        {"do t", "Cursor", {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cursor_preset_label(c.key), c.label) << c.key;
        EXPECT_EQ(cursor_preset_hotspot(c.key), c.hotspot) << c.key;
    }
}

TEST(CursorPresets, UnknownKeysFailWithTheNormalisedKey) {
    struct Case { std::string_view key; std::string error; };
    // The message carries the key after trimming and lowering, so a blank key leaves nothing after
    // the colon. Only ASCII letters are lowered: D and T change, while the two bytes of the
    // accented letter stay as they are.
    for (const Case& c : {Case{"arrow", "Unknown cursor preset: arrow"}, Case{"  Arrow ", "Unknown cursor preset: arrow"},
                          Case{"", "Unknown cursor preset: "}, Case{" \t ", "Unknown cursor preset: "},
                          Case{"DÖT", "Unknown cursor preset: d\xC3\x96t"}}) {
        const auto result = render_cursor_preset(c.key, 64);
        ASSERT_FALSE(result.has_value()) << c.key;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST(CursorPresets, KeysAreTrimmedAndCaseFolded) {
    EXPECT_EQ(render(" POINTER ", 48).frames[0].pixels, render("pointer", 48).frames[0].pixels);
    EXPECT_EQ(render("Dot\t", 48).frames[0].pixels, render("dot", 48).frames[0].pixels);
}

TEST(CursorPresets, SizeIsClamped) {
    struct Case { std::uint32_t asked, side; };
    // Sizes outside 16 to 256 are moved to the nearer limit instead of being refused: 0 gives 16
    // and 300 gives 256.
    for (const Case c : {Case{0, 16}, {10, 16}, {16, 16}, {17, 17}, {255, 255}, {256, 256}, {300, 256}, {1000, 256}})
        for (std::string_view key : {"dot", "ring", "crosshair", "pointer"}) {
            const CursorSource source = render(key, c.asked);
            ASSERT_EQ(source.frames.size(), 1u);
            EXPECT_EQ(source.width, c.side) << key << " " << c.asked;
            EXPECT_EQ(source.height, c.side);
            EXPECT_EQ(source.frames[0].pixels.size(), std::size_t{c.side} * c.side * 4);
            EXPECT_EQ(source.frames[0].delay_ms, 0u);
        }
}

TEST(CursorPresets, CrosshairAt64) {
    const CursorSource source = render("crosshair", 64);
    // Arms 2 thick at 31..32, 9 long at 21..29 and 34..42; the middle empty.
    auto in_arm = [](std::uint32_t along, std::uint32_t across) {
        return across >= 31 && across <= 32 && ((along >= 21 && along <= 29) || (along >= 34 && along <= 42));
    };
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const Pixel p = pixel_at(source, x, y);
            const bool opaque = in_arm(y, x) || in_arm(x, y);
            EXPECT_EQ(p.a, opaque ? 255 : 0) << x << "," << y;
            if (opaque) {
                EXPECT_TRUE(p.r == 255 && p.g == 255 && p.b == 255);
            }
        }
}

TEST(CursorPresets, CrosshairHasNoSoftEdgeAtAnySize) {
    // The odd step gives even and odd sizes in turn, where centring the arms could leave them on
    // half pixels.
    for (std::uint32_t size = 16; size <= 256; size += 7) {
        const CursorSource source = render("crosshair", size);
        for (std::size_t i = 3; i < source.frames[0].pixels.size(); i += 4)
            ASSERT_TRUE(source.frames[0].pixels[i] == 0 || source.frames[0].pixels[i] == 255) << size;
    }
}

TEST(CursorPresets, DotAt64) {
    const CursorSource source = render("dot", 64);
    bool soft = false;
    const Extent extent = check_colour_and_measure(source, {255, 255, 255, 255}, soft);
    EXPECT_TRUE(soft);
    // Radius 14.08 canvas pixels about canvas point 128: canvas 114..142.
    EXPECT_EQ(extent.min_x, 28u);
    EXPECT_EQ(extent.max_x, 35u);
    EXPECT_EQ(extent.min_y, 28u);
    EXPECT_EQ(extent.max_y, 35u);
    EXPECT_EQ(pixel_at(source, 31, 31).a, 255);
    EXPECT_EQ(pixel_at(source, 32, 32).a, 255);
    // Block x 112..115, y 128..131 holds 6 covered canvas pixels: round(6 / 16 * 255).
    EXPECT_EQ(pixel_at(source, 28, 32).a, 96);
}

TEST(CursorPresets, RingAt64) {
    const CursorSource source = render("ring", 64);
    bool soft = false;
    check_colour_and_measure(source, {255, 255, 255, 255}, soft);
    EXPECT_TRUE(soft);
    // Canvas radii 36.48 .. 45.44 about 128; along row 32 the band is canvas 83..91.
    EXPECT_EQ(pixel_at(source, 32, 32).a, 0);
    EXPECT_EQ(pixel_at(source, 19, 32).a, 0);
    EXPECT_EQ(pixel_at(source, 20, 32).a, 64);  // only canvas column 83, 4 rows: round(4 / 16 * 255)
    // Columns 21 and 22 cover canvas 84..91, which lies wholly in the band, while column 23 starts
    // at 92, just outside it.
    EXPECT_EQ(pixel_at(source, 21, 32).a, 255);
    EXPECT_EQ(pixel_at(source, 22, 32).a, 255);
    EXPECT_EQ(pixel_at(source, 23, 32).a, 0);
    // The same distance from the centre measured upwards, which shows that the ring is round and
    // not only right along one row.
    EXPECT_EQ(pixel_at(source, 32, 21).a, 255);
}

TEST(CursorPresets, PointerAt64) {
    const CursorSource source = render("pointer", 64);
    bool soft = false;
    const Extent extent = check_colour_and_measure(source, {0x57, 0xFB, 0xCA, 255}, soft);
    EXPECT_TRUE(soft);
    // Grid x 4.58 .. 17.6 and y 4.4 .. 18.1 at 10.67 canvas pixels a unit, tip at canvas (32, 16).
    EXPECT_GE(extent.min_x, 7u);
    EXPECT_LE(extent.max_x, 40u);
    EXPECT_GE(extent.min_y, 3u);
    EXPECT_LE(extent.max_y, 38u);
    EXPECT_LE(extent.min_x, 8u);
    EXPECT_GE(extent.max_x, 39u);
    EXPECT_LE(extent.min_y, 4u);
    EXPECT_GE(extent.max_y, 37u);
    EXPECT_EQ(pixel_at(source, 15, 17).a, 255);  // grid (8, 10), inside the arrow
    EXPECT_EQ(pixel_at(source, 30, 30).a, 0);    // grid (13.6, 14.9), right of the stem
    EXPECT_EQ(pixel_at(source, 4, 30).a, 0);     // left of the arrow
}

}  // namespace
}  // namespace cursor_presets_test
}  // namespace pexlor::core
