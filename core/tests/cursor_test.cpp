/*
 * Checks the way from a stored profile to finished square cursor frames.
 * cursor_source_from_profile tests the limits and decodes Base64 into a CursorSource;
 * build_cursor_frames turns a source into frames of the wanted size, with scaling, opacity, an
 * outline below the picture and a hotspot in pixels. The helpers make plain pictures, sources with
 * a different delay per frame, and options that a test then changes in one or two places. Many
 * expected positions depend on one rule: with an outline the picture is fitted into a box 2 pixels
 * smaller than the cursor, without one it gets the full square.
 */
#include "core/cursor/cursor.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/cursor/cursor_presets.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::core {
namespace cursor_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Colours of this type hold alpha in the top byte and red in the lowest, so 0xFF0000FF further
// down is opaque red.
constexpr RgbaColor kOpaqueBlack = 0xFF000000;

// Gives an empty string on success, so comparing with "" also serves as a check that a call
// succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

struct Pixel {
    std::uint8_t r, g, b, a;
    // Compares all four channels, so a wrong alpha fails even where the colour is right. A default
    // Pixel{} is transparent black, the value expected of empty areas.
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// The frame does not need to know its width here: the caller passes the side of the square, which
// is also the row length in pixels.
Pixel pixel_at(const RgbaFrame& frame, std::uint32_t side, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &frame.pixels.at((std::size_t{y} * side + x) * 4);
    return {p[0], p[1], p[2], p[3]};
}

Bytes solid(std::uint32_t width, std::uint32_t height, Pixel colour) {
    Bytes pixels;
    pixels.reserve(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
    return pixels;
}

// Delays count up from 10, so a frame that is dropped or moved shows in the delays as well as in
// the pixels. Pixel buffers are taken as given and not checked against the size, which lets the
// failure tests hand in buffers of the wrong length.
CursorSource source_of(std::uint32_t width, std::uint32_t height, std::vector<Bytes> frames) {
    CursorSource source{{}, width, height};
    std::uint32_t delay = 10;
    for (Bytes& pixels : frames) source.frames.push_back({std::move(pixels), delay++});
    return source;
}

// Options not set here keep their defaults, so a test states only what it is about.
CursorBuildOptions options_at(std::uint32_t size) {
    CursorBuildOptions options;
    options.size = size;
    options.hotspot_x = 0.5;
    options.hotspot_y = 0.5;
    return options;
}

// Where in the square the visible pixels lie.
struct Extent { std::uint32_t min_x = UINT32_MAX, max_x = 0, min_y = UINT32_MAX, max_y = 0; };
// The caller's condition chooses which pixels count, so the same loop can measure the picture and
// the outline separately. The bounds start inside out and stay so if no pixel matches.
Extent extent_where(const RgbaFrame& frame, std::uint32_t side, auto&& keep) {
    Extent e;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            if (keep(pixel_at(frame, side, x, y))) {
                e.min_x = std::min(e.min_x, x), e.max_x = std::max(e.max_x, x);
                e.min_y = std::min(e.min_y, y), e.max_y = std::max(e.max_y, y);
            }
    return e;
}

Profile profile_of(std::uint32_t width, std::uint32_t height) {
    Profile profile;
    profile.width = width;
    profile.height = height;
    profile.pixels = base64_encode(solid(width, height, {1, 2, 3, 255}));
    return profile;
}

TEST(CursorSourceFromProfile, Limits) {
    struct Case { std::uint32_t width, height; std::size_t frames; bool animated; std::string error; };
    // A frame text that is not Base64 shows that a profile got past the limits.
    const std::string passed = "Invalid crosshair pixel data.";
    // The animation limit is on pixels over all frames: 1000 x 1000 x 16 = 16,000,000 passes,
    // while 17,000,000 is refused. The 300 x 300 row comes to 18,000,000 and fails although its
    // side and its 200 frames are each allowed. The last row breaks two limits and fixes the
    // order, with missing pixels reported before the frame count.
    const Case cases[] = {
        {0, 10, 0, false, "The cursor has no pixels."},
        {10, 0, 0, false, "The cursor has no pixels."},
        {1025, 1, 0, false, "The cursor is too large (max 1024\u00d71024)."},
        {1, 1025, 0, false, "The cursor is too large (max 1024\u00d71024)."},
        {1024, 1024, 0, false, passed},
        {1, 1, 201, true, "The cursor has too many frames (max 200)."},
        {1, 1, 200, true, passed},
        {300, 300, 200, true, "The cursor animation is too large."},
        {1000, 1000, 16, true, passed},
        {1000, 1000, 17, true, "The cursor animation is too large."},
        {1024, 1024, 0, true, passed},  // an animation without frames counts 0
        {0, 0, 201, true, "The cursor has no pixels."},
    };
    for (const Case& c : cases) {
        Profile profile;
        profile.width = c.width;
        profile.height = c.height;
        // The same bad text goes into the still picture and into each animation frame, so
        // whichever is decoded first fails with the same message.
        profile.pixels = "!";
        if (c.animated) profile.animation = Animation{std::vector<AnimationFrame>(c.frames, AnimationFrame{"!", 10})};
        EXPECT_EQ(error_of(cursor_source_from_profile(profile)), c.error)
            << c.width << "x" << c.height << ", " << c.frames << " frames";
    }
}

TEST(CursorSourceFromProfile, Frames) {
    const Profile still = profile_of(3, 2);
    const auto source = cursor_source_from_profile(still);
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->width, 3u);
    EXPECT_EQ(source->height, 2u);
    ASSERT_EQ(source->frames.size(), 1u);
    EXPECT_EQ(source->frames[0].pixels, solid(3, 2, {1, 2, 3, 255}));
    // A still picture becomes a single frame with delay 0.
    EXPECT_EQ(source->frames[0].delay_ms, 0u);

    Profile animated = profile_of(2, 2);
    // The profile's own picture is 1, 2, 3, 255, so the 9s and 7s checked below show that the
    // animation replaces it and is not added to it. The second delay is 0 and has to come through
    // unchanged.
    animated.animation = Animation{{{base64_encode(solid(2, 2, {9, 9, 9, 9})), 40}, {base64_encode(solid(2, 2, {7, 7, 7, 7})), 0}}};
    const auto frames = cursor_source_from_profile(animated);
    ASSERT_TRUE(frames.has_value()) << frames.error();
    ASSERT_EQ(frames->frames.size(), 2u);
    EXPECT_EQ(frames->frames[0].pixels, solid(2, 2, {9, 9, 9, 9}));
    EXPECT_EQ(frames->frames[0].delay_ms, 40u);
    EXPECT_EQ(frames->frames[1].delay_ms, 0u);

    // Valid Base64, but 8 bytes where a 2 x 2 frame needs 16, so it passes decoding and fails on
    // size.
    animated.animation->frames[1].pixels = base64_encode(solid(2, 1, {7, 7, 7, 7}));
    EXPECT_EQ(error_of(cursor_source_from_profile(animated)), "Invalid animation frame size.");
}

TEST(BuildCursorFrames, Failures) {
    const CursorBuildOptions options = options_at(32);
    EXPECT_EQ(error_of(build_cursor_frames(CursorSource{{}, 4, 4}, options)), "The cursor has no frames.");
    // With a side of 0 the expected length is 0 too, which an empty buffer matches. The sides
    // therefore need a check of their own, apart from the buffer length.
    EXPECT_EQ(error_of(build_cursor_frames(source_of(0, 4, {Bytes{}}), options)), "The cursor has no pixels.");
    EXPECT_EQ(error_of(build_cursor_frames(source_of(4, 0, {Bytes{}}), options)), "The cursor has no pixels.");
    const Bytes good = solid(4, 4, {255, 0, 0, 255});
    // A full frame is 4 * 4 * 4 = 64 bytes. The short one has 63 and stands between two good ones,
    // so looking at the first or last frame alone would miss it. The next check has 68 bytes, so a
    // buffer that is too long is refused as well.
    EXPECT_EQ(error_of(build_cursor_frames(source_of(4, 4, {good, Bytes(good.begin(), good.end() - 1), good}), options)),
              "Invalid cursor frame size.");
    EXPECT_EQ(error_of(build_cursor_frames(source_of(4, 4, {good, Bytes(good.size() + 4, 255)}), options)),
              "Invalid cursor frame size.");
    // 2^31 x 2^31 x 4 bytes wraps to 0 in 64 bits; an empty frame must not pass for it.
    EXPECT_EQ(error_of(build_cursor_frames(source_of(1u << 31, 1u << 31, {Bytes{}}), options)),
              "Invalid cursor frame size.");
}

TEST(BuildCursorFrames, InvisibleCursor) {
    CursorBuildOptions options = options_at(64);
    options.opacity = 0.2;  // round(1 * 0.2) = 0
    // The pictures already have the cursor's size, so no scaling changes these alphas before
    // opacity is applied.
    const CursorSource faint = source_of(64, 64, {solid(64, 64, {255, 255, 255, 1}), solid(64, 64, {0, 0, 0, 0})});
    EXPECT_EQ(error_of(build_cursor_frames(faint, options)), "This cursor is invisible.");
    // One visible frame is enough.
    const CursorSource one_visible = source_of(64, 64, {solid(64, 64, {0, 0, 0, 0}), solid(64, 64, {255, 255, 255, 3})});
    EXPECT_EQ(error_of(build_cursor_frames(one_visible, options)), "");
    // So is an outline around a picture that fades away.
    options.outline = true;
    options.outline_color = kOpaqueBlack;
    EXPECT_EQ(error_of(build_cursor_frames(source_of(8, 8, {solid(8, 8, {255, 255, 255, 1})}), options)), "");
}

TEST(BuildCursorFrames, NonSquareSourceWithOutline) {
    CursorBuildOptions options = options_at(64);
    options.outline = true;
    options.outline_color = kOpaqueBlack;
    const Pixel red{255, 0, 0, 255};
    const auto image = build_cursor_frames(source_of(32, 16, {solid(32, 16, red)}), options);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 64u);
    ASSERT_EQ(image->frames.size(), 1u);
    const RgbaFrame& frame = image->frames[0];
    EXPECT_EQ(frame.delay_ms, 10u);
    // Box 62, scale 1.9375: 62 x 31 at (1, 16).
    const Extent picture = extent_where(frame, 64, [&](Pixel p) { return p == red; });
    // The 31 picture rows leave 33 spare ones in the square, split as 16 above and 17 below, so
    // the picture ends at row 16 + 31 - 1 = 46.
    EXPECT_EQ(picture.min_x, 1u);
    EXPECT_EQ(picture.max_x, 62u);
    EXPECT_EQ(picture.min_y, 16u);
    EXPECT_EQ(picture.max_y, 46u);
    // The outline reaches 2 pixels (size 64) round the picture, fully covered
    // up to that distance and gone beyond it.
    const Extent outline = extent_where(frame, 64, [](Pixel p) { return p.a != 0 && p.r == 0; });
    // There is just one column of margin at each side, so the 2-pixel outline is cut off at the
    // edges of the square. Above and below it has room: 16 - 2 = 14 and 46 + 2 = 48.
    EXPECT_EQ(outline.min_x, 0u);
    EXPECT_EQ(outline.max_x, 63u);
    EXPECT_EQ(outline.min_y, 14u);
    EXPECT_EQ(outline.max_y, 48u);
    EXPECT_EQ(pixel_at(frame, 64, 0, 30), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(frame, 64, 30, 14), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(frame, 64, 30, 13), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(frame, 64, 0, 14).a, 195);  // 2.24 from the corner (1, 16): coverage 0.76
    EXPECT_EQ(pixel_at(frame, 64, 63, 48).a, 195);  // likewise from (62, 46)
}

TEST(BuildCursorFrames, OutlineOfAlphaZeroIsNotDrawn) {
    CursorBuildOptions options = options_at(64);
    options.outline = true;
    // White would stand out against red and transparent black if any of it were drawn. An outline
    // colour with alpha 0 also counts as no outline for the layout, so the picture gets the full
    // 64 pixels and not 62.
    options.outline_color = 0x00FFFFFF;
    const Pixel red{255, 0, 0, 255};
    const auto image = build_cursor_frames(source_of(32, 16, {solid(32, 16, red)}), options);
    ASSERT_TRUE(image.has_value()) << image.error();
    // Box 64: 64 x 32 at (0, 16), nothing else.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(pixel_at(image->frames[0], 64, x, y), y >= 16 && y < 48 ? red : Pixel{}) << x << "," << y;
}

TEST(BuildCursorFrames, OutlineLiesUnderTranslucentPicture) {
    CursorBuildOptions options = options_at(16);
    options.outline = true;
    options.outline_color = 0xFF0000FF;  // opaque red
    // 14 x 14 fills the box of 16 - 2 without resampling, at (1, 1).
    const auto image = build_cursor_frames(source_of(14, 14, {solid(14, 14, {0, 0, 255, 128})}), options);
    ASSERT_TRUE(image.has_value()) << image.error();
    // Outline alpha round(1 * (1 - 128 / 255) * 255) = 127, then the blue at 128 blended over it.
    auto expected = create_raster(1, 1);
    ASSERT_TRUE(expected.has_value());
    blend_pixel(*expected, 0, 0, 0x7F0000FF);
    blend_pixel(*expected, 0, 0, 0x80FF0000);
    const Bytes& e = expected->pixels;
    EXPECT_EQ(pixel_at(image->frames[0], 16, 5, 5), (Pixel{e[0], e[1], e[2], e[3]}));
    // This pixel is beside the picture, not under it. The neighbour has an alpha of only 128, yet
    // the outline is at full strength: a translucent picture pixel counts fully for the outline's
    // reach.
    EXPECT_EQ(pixel_at(image->frames[0], 16, 0, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(image->frames[0], 16, 1, 1), (Pixel{e[0], e[1], e[2], e[3]}));
}

TEST(BuildCursorFrames, Opacity) {
    struct Case { double opacity; std::uint8_t alpha; };
    // Finite values are held between 0.2 and 1, so 0.1 and -3 both give 0.2 * 255 = 51. NaN and
    // both infinities mean full opacity; negative infinity is not treated as a very small number.
    // 0.5 gives 127.5, which rounds up to 128.
    const Case cases[] = {{1.0, 255}, {0.5, 128}, {0.2, 51}, {0.1, 51}, {-3, 51}, {2.0, 255},
                          {kNaN, 255}, {-kInf, 255}, {kInf, 255}};
    for (const Case& c : cases) {
        CursorBuildOptions options = options_at(16);
        options.opacity = c.opacity;
        const auto image = build_cursor_frames(source_of(16, 16, {solid(16, 16, {10, 20, 30, 255})}), options);
        ASSERT_TRUE(image.has_value()) << c.opacity;
        EXPECT_EQ(pixel_at(image->frames[0], 16, 3, 3), (Pixel{10, 20, 30, c.alpha})) << c.opacity;
    }
}

TEST(BuildCursorFrames, Hotspot) {
    struct Case { double x, y; std::uint32_t size, hx, hy; };
    // The fraction is multiplied by the clamped size, cut down to a whole pixel and kept inside
    // the image. 1.0 at 64 gives 64 and becomes 63; 0.5 at 17 gives 8.5 and becomes 8. A value
    // that is not finite counts as 0.5, for each axis on its own. The sizes 0 and 1000 work as 16
    // and 256, so the last row ends at 255.
    const Case cases[] = {
        {0.5, 0.5, 64, 32, 32},   {0.0, 1.0, 64, 0, 63},  {kNaN, kNaN, 64, 32, 32}, {kNaN, 0, 17, 8, 0},
        {1.5, -1, 64, 63, 0},     {kInf, -kInf, 64, 32, 32}, {0.125, 0.0625, 64, 8, 4}, {0.5, 0.5, 0, 8, 8},
        {1.0, 1.0, 1000, 255, 255},
    };
    for (const Case& c : cases) {
        CursorBuildOptions options = options_at(c.size);
        options.hotspot_x = c.x;
        options.hotspot_y = c.y;
        const auto image = build_cursor_frames(source_of(4, 4, {solid(4, 4, {1, 1, 1, 255})}), options);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->hotspot_x, c.hx) << c.x << " at " << c.size;
        EXPECT_EQ(image->hotspot_y, c.hy) << c.y << " at " << c.size;
    }
}

TEST(BuildCursorFrames, SizeIsClampedAndFramesKeepTheirDelays) {
    for (const auto& [asked, side] : {std::pair{0u, 16u}, {15u, 16u}, {40u, 40u}, {256u, 256u}, {1000u, 256u}}) {
        const auto image = build_cursor_frames(
            source_of(8, 8, {solid(8, 8, {1, 1, 1, 255}), solid(8, 8, {2, 2, 2, 255}), solid(8, 8, {3, 3, 3, 255})}),
            options_at(asked));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, side);
        EXPECT_EQ(image->height, side);
        ASSERT_EQ(image->frames.size(), 3u);
        for (std::uint8_t i = 0; i < 3; ++i) {
            EXPECT_EQ(image->frames[i].pixels.size(), std::size_t{side} * side * 4);
            EXPECT_EQ(image->frames[i].delay_ms, 10u + i);
            // Without an outline the square source fills the whole cursor, so even the corner
            // pixel carries the frame's own red value of 1, 2 or 3.
            EXPECT_EQ(pixel_at(image->frames[i], side, 0, 0).r, i + 1);
        }
    }
}

TEST(BuildCursorFrames, BoxSizedSourceIsCopied) {
    // 62 is the box for size 64 with an outline, so no scaling is needed. Both filters must then
    // give the source pixels back exactly, moved by the 1-pixel margin.
    Bytes pixels(62 * 62 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 % 251);
    // Opaque pixels hide the outline completely, so the comparison sees the picture's bytes alone.
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    for (const bool large : {false, true}) {
        CursorBuildOptions options = options_at(64);
        options.outline = true;
        options.outline_color = kOpaqueBlack;
        options.large_source = large;
        const auto image = build_cursor_frames(source_of(62, 62, {pixels}), options);
        ASSERT_TRUE(image.has_value());
        for (std::uint32_t y = 0; y < 62; ++y)
            for (std::uint32_t x = 0; x < 62; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t{y} * 62 + x) * 4];
                ASSERT_EQ(pixel_at(image->frames[0], 64, x + 1, y + 1), (Pixel{p[0], p[1], p[2], p[3]})) << large;
            }
    }
}

TEST(BuildCursorFrames, ResamplingFilters) {
    // A one-pixel checkerboard halved: nearest neighbour keeps the even
    // pixels (all white); the triangle filter averages to grey.
    Bytes board(128 * 128 * 4);
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) {
            const std::uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            std::uint8_t* p = &board[(std::size_t{y} * 128 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    CursorBuildOptions options = options_at(64);
    const auto nearest = build_cursor_frames(source_of(128, 128, {board}), options);
    ASSERT_TRUE(nearest.has_value());
    // The setting stays on for the stripes further down, which use the triangle filter too. The
    // last part takes fresh options and is back to nearest neighbour.
    options.large_source = true;
    const auto triangle = build_cursor_frames(source_of(128, 128, {board}), options);
    ASSERT_TRUE(triangle.has_value());
    // The samples stay at least 4 pixels from the border, where the filter has fewer neighbours to
    // average.
    for (std::uint32_t y = 4; y < 60; y += 5)
        for (std::uint32_t x = 4; x < 60; x += 5) {
            EXPECT_EQ(pixel_at(nearest->frames[0], 64, x, y), (Pixel{255, 255, 255, 255}));
            const Pixel grey = pixel_at(triangle->frames[0], 64, x, y);
            EXPECT_NEAR(grey.r, 128, 16) << x << "," << y;
            EXPECT_EQ(grey.a, 255);
        }

    // Opaque red stripes on transparent black, enlarged: each channel is
    // filtered on its own, so red fades with alpha at every soft edge (a
    // filter weighting colour by alpha would keep red at 255 there).
    Bytes stripes(32 * 16 * 4, 0);
    // The width is even, so even indexes are even columns and the stripes run straight down. Red
    // and alpha are set together, which is why they must stay equal after filtering.
    for (std::size_t i = 0; i < 32 * 16; i += 2) stripes[i * 4] = stripes[i * 4 + 3] = 255;
    const auto soft = build_cursor_frames(source_of(32, 16, {stripes}), options);
    ASSERT_TRUE(soft.has_value());
    std::size_t partial = 0;
    for (std::size_t i = 0; i < soft->frames[0].pixels.size(); i += 4) {
        const std::uint8_t* p = &soft->frames[0].pixels[i];
        ASSERT_EQ(p[0], p[3]) << i / 4;
        ASSERT_EQ(p[1], 0);
        partial += p[3] != 0 && p[3] != 255;
    }
    // Without a single partly transparent pixel, the equality above would hold for hard edges too
    // and prove nothing about filtering.
    EXPECT_GT(partial, 0u);

    // Nearest neighbour enlarges by repeating: 2 x 2 into 16 x 16 blocks of 8.
    const Bytes quad{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    const auto enlarged = build_cursor_frames(source_of(2, 2, {quad}), options_at(16));
    ASSERT_TRUE(enlarged.has_value());
    // Output position p reads source p / 8, so 7 falls in the first source pixel and 8 in the
    // second. The first three points lie right at the seams between the blocks, the last in the
    // far corner.
    EXPECT_EQ(pixel_at(enlarged->frames[0], 16, 7, 7), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(enlarged->frames[0], 16, 8, 7), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixel_at(enlarged->frames[0], 16, 7, 8), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(enlarged->frames[0], 16, 15, 15), (Pixel{9, 9, 9, 255}));
}

TEST(BuildCursorFrames, PresetPreviews) {
    // The settings window's previews: each preset at 96 with an opaque black outline.
    for (std::string_view key : {"dot", "ring", "crosshair", "pointer"}) {
        const auto source = render_cursor_preset(key, 96);
        ASSERT_TRUE(source.has_value());
        CursorBuildOptions options = options_at(96);
        const auto [hx, hy] = cursor_preset_hotspot(key);
        options.hotspot_x = hx;
        options.hotspot_y = hy;
        options.outline = true;
        options.outline_color = kOpaqueBlack;
        options.large_source = true;
        const auto image = build_cursor_frames(*source, options);
        ASSERT_TRUE(image.has_value()) << key;
        EXPECT_EQ(image->width, 96u);
        // The shapes themselves are drawn in white or a light green, so an opaque black pixel can
        // only come from the outline.
        std::size_t black = 0;
        for (std::size_t i = 0; i < image->frames[0].pixels.size(); i += 4) {
            const std::uint8_t* p = &image->frames[0].pixels[i];
            black += p[3] == 255 && p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
        EXPECT_GT(black, 0u) << key;
    }
}

}  // namespace
}  // namespace cursor_test
}  // namespace pexlor::core
