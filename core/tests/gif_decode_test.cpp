/*
 * Checks what the GIF decoder makes of small files built in memory: the pixels and delays of the
 * frames, and the text of the refusals. A recipe becomes file bytes, decode_gif turns these into
 * an animation whose frames hold Base64 text, and canvas() unpacks that text into RGBA pixels.
 * Each frame is the whole screen after drawing, so what earlier frames leave behind is part of the
 * expected pixels. Tests that expect a refusal call decode_gif themselves to read the error, while
 * decoded() serves those that need a result. Only constants are shared, so the tests may run in
 * any order.
 */
#include "core/gif/gif_decode.hpp"

#include <cstring>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace gif_decode_test {
namespace {

namespace fx = fixtures;
using ::testing::StartsWith;
using Pixel = std::array<std::uint8_t, 4>;

constexpr fx::Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// The position in this list is the colour index that the frame recipes name: 0 is red, 1 green, 2
// blue and 3 white. Reordering it changes the expected pixels of the tests that draw through
// screen().
const std::vector<fx::Rgb> kPalette{kRed, kGreen, kBlue, kWhite};
constexpr Pixel kClear{0, 0, 0, 0}, kRedPx{255, 0, 0, 255}, kGreenPx{0, 255, 0, 255}, kBluePx{0, 0, 255, 255}, kWhitePx{255, 255, 255, 255};

// Recipes made here carry the four-colour global palette. Tests that need another palette, or
// none, fill in a GifRecipe by hand.
fx::GifRecipe screen(std::uint16_t w, std::uint16_t h, std::vector<fx::GifFrameSpec> frames) {
    return {.width = w, .height = h, .global_palette = kPalette, .frames = std::move(frames)};
}

// Takes the frame by value and returns the changed copy, so it can wrap a solid_frame call inside
// a list of frames.
fx::GifFrameSpec with(fx::GifFrameSpec frame, int disposal, int transparent = -1) {
    frame.disposal = disposal;
    frame.transparent = transparent;
    return frame;
}

// The canvas of one frame as pixels, checked to be exactly width * height * 4 bytes.
std::vector<Pixel> canvas(const GifAnimation& animation, std::size_t frame) {
    // at() throws when the frame is absent, so a missing frame ends the test with an exception
    // instead of a read outside the vector.
    const auto bytes = base64_decode(animation.frames.at(frame).pixels);
    EXPECT_TRUE(bytes) << "frame " << frame << " is not strict Base64";
    if (!bytes) return {};
    EXPECT_EQ(bytes->size(), std::size_t{animation.width} * animation.height * 4) << "frame " << frame;
    // The count comes from the bytes that arrived, not from the declared size, so the copy below
    // stays inside both buffers even after the size check above has failed.
    std::vector<Pixel> pixels(bytes->size() / 4);
    std::memcpy(pixels.data(), bytes->data(), pixels.size() * 4);
    return pixels;
}

// The error text is read only when the check fails, since the macro evaluates the streamed message
// just then. After a failed decode the caller gets a default animation and goes on to its own
// checks.
GifAnimation decoded(const fx::GifRecipe& recipe) {
    auto animation = decode_gif(fx::gif_file(recipe));
    EXPECT_TRUE(animation) << animation.error();
    return animation ? *animation : GifAnimation{};
}

TEST(IsGif, LooksAtTheFirstThreeOfAtLeastSixBytes) {
    struct Case { std::string bytes; bool gif; };
    // The explicit length keeps the three NUL bytes, because a string made from the literal alone
    // would end at the first one and hold only three characters.
    for (const auto& c : {Case{"GIF89a", true}, {"GIF87a", true}, {"GIFxyz", true}, {std::string("GIF\0\0\0", 6), true},
                          {"GIF89", false}, {"", false}, {"gif89a", false}, {"XGIF89a", false}, {"GIF89a and more", true}}) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(is_gif(bytes), c.gif) << c.bytes;
    }
}

TEST(DecodeGif, ScreenSizeLimits) {
    struct Case { std::uint16_t w, h; const char* error; };
    // The limit is on the area, not on a side: 512 × 128 is 65536, the same as 256 × 256, and
    // 65535 × 1 passes too, while 257 × 256 is 65792 and fails. 65535 × 65535 is 4294836225, more
    // than a signed 32-bit integer can hold. A side of 0 is reported as having no frames although
    // the file does contain one.
    const Case cases[] = {
        {512, 128, nullptr}, {256, 256, nullptr}, {65535, 1, nullptr}, {1, 1, nullptr},
        {257, 256, "GIF is too large (max 256\u00d7256)."}, {65535, 65535, "GIF is too large (max 256\u00d7256)."},
        {0, 10, "The GIF has no frames."}, {10, 0, "The GIF has no frames."}, {0, 0, "The GIF has no frames."},
    };
    for (const auto& c : cases) {
        // The one frame is a single red pixel at the origin, so the screen size alone decides each
        // outcome.
        const auto animation = decode_gif(fx::gif_file(screen(c.w, c.h, {fx::solid_frame(0, 0, 1, 1, 0)})));
        if (!c.error) {
            ASSERT_TRUE(animation) << c.w << "x" << c.h << ": " << animation.error();
            EXPECT_EQ(animation->width, c.w);
            EXPECT_EQ(animation->height, c.h);
            ASSERT_EQ(animation->frames.size(), 1u);
            EXPECT_EQ(canvas(*animation, 0)[0], kRedPx);
        } else {
            ASSERT_FALSE(animation) << c.w << "x" << c.h;
            EXPECT_EQ(animation.error(), c.error) << c.w << "x" << c.h;
        }
    }
}

// A 201st frame is refused at its descriptor: one with no image data after
// it, or one too large for the screen, gives the frame-count refusal, not a
// decoding error or the size refusal that decoding or sizing it would give.
TEST(DecodeGif, TwoHundredFramesAtMost) {
    struct Case {
        const char* name;
        std::size_t count;
        std::optional<fx::GifFrameSpec> last;  // in place of the last solid frame
        bool decodes;
    };
    const Case cases[] = {
        {"200 frames", 200, std::nullopt, true},
        {"201 frames", 201, std::nullopt, false},
        {"a 201st frame with no image data", 201, fx::GifFrameSpec{.width = 4, .height = 1, .descriptor_only = true}, false},
        {"a 201st frame too large for the screen", 201, fx::GifFrameSpec{.width = 8192, .height = 8192, .descriptor_only = true},
         false},
    };
    for (const Case& c : cases) {
        std::vector<fx::GifFrameSpec> frames;
        // Column and colour both follow i % 4, which keeps each frame inside the 4 × 1 screen and
        // the four-colour palette.
        for (std::size_t i = 0; i < c.count; ++i) frames.push_back(fx::solid_frame(static_cast<std::uint16_t>(i % 4), 0, 1, 1, i % 4));
        // Replaces the last frame instead of adding one, so the count stays at 201 and the odd
        // frame is the 201st.
        if (c.last) frames.back() = *c.last;
        const auto animation = decode_gif(fx::gif_file(screen(4, 1, frames)));
        if (c.decodes) {
            ASSERT_TRUE(animation) << c.name << ": " << animation.error();
            EXPECT_EQ(animation->frames.size(), 200u) << c.name;
        } else {
            ASSERT_FALSE(animation) << c.name;
            EXPECT_EQ(animation.error(), "GIF has too many frames (max 200).") << c.name;
        }
    }
}

TEST(DecodeGif, DelaysAreHundredthsTimesTenWithZeroMeaning100) {
    std::vector<fx::GifFrameSpec> frames;
    // GIF counts delays in hundredths of a second, so 5 becomes 50 milliseconds. The largest
    // 16-bit value becomes 655350, which no longer fits in 16 bits.
    for (const int delay : {0, 1, 5, 65535}) {
        auto frame = fx::solid_frame(0, 0, 1, 1, 0);
        frame.delay_cs = delay;
        frames.push_back(frame);
    }
    // Without a graphic control block the file gives no delay at all, which must come out as 100,
    // just like a stored 0.
    auto bare = fx::solid_frame(0, 0, 1, 1, 0);
    bare.graphic_control = false;
    frames.push_back(bare);
    const auto animation = decoded(screen(1, 1, frames));
    std::vector<std::uint32_t> delays;
    for (const auto& frame : animation.frames) delays.push_back(frame.delay);
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{100, 10, 50, 655350, 100}));
}

TEST(DecodeGif, DisposalOnlyClearsForRestoreToBackground) {
    // Frame 1 paints the 2x2 screen white; frame 2 puts green on the top left.
    struct Case { int disposal; Pixel rest; };
    // Disposal takes effect between frames, so the first canvas is white in all four cases and
    // only the second can show it. Value 3, restore to previous, acts like leaving the frame in
    // place: the white stays.
    for (const auto& c : {Case{0, kWhitePx}, {1, kWhitePx}, {2, kClear}, {3, kWhitePx}}) {
        const auto animation = decoded(screen(2, 2, {with(fx::solid_frame(0, 0, 2, 2, 3), c.disposal), fx::solid_frame(0, 0, 1, 1, 1)}));
        ASSERT_EQ(animation.frames.size(), 2u);
        EXPECT_EQ(canvas(animation, 0), std::vector<Pixel>(4, kWhitePx)) << c.disposal;
        EXPECT_EQ(canvas(animation, 1), (std::vector<Pixel>{kGreenPx, c.rest, c.rest, c.rest})) << "disposal " << c.disposal;
    }
}

TEST(DecodeGif, DisposalClearsOnlyThePreviousFramesRectangleClipped) {
    // 3x1 screen: white everywhere, then blue over columns 1.. (past the edge)
    // with disposal 2, then a green pixel at column 0.
    auto blue = with(fx::solid_frame(1, 0, 5, 1, 2), 2);
    const auto animation = decoded(screen(3, 1, {fx::solid_frame(0, 0, 3, 1, 3), blue, fx::solid_frame(0, 0, 1, 1, 1)}));
    ASSERT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(canvas(animation, 1), (std::vector<Pixel>{kWhitePx, kBluePx, kBluePx}));
    // The cleared columns become transparent, not the white that lay under the blue.
    EXPECT_EQ(canvas(animation, 2), (std::vector<Pixel>{kGreenPx, kClear, kClear}));
}

TEST(DecodeGif, FramesPastTheCanvasAreClipped) {
    fx::GifFrameSpec frame{.left = 1, .top = 1, .width = 3, .height = 3};
    frame.indices = {0, 1, 2, /**/ 1, 2, 3, /**/ 2, 3, 0};
    const auto animation = decoded(screen(2, 2, {frame}));
    // Only the frame's top left pixel, index 0, falls on the screen, at (1, 1). The three canvas
    // pixels that the frame does not cover stay clear.
    EXPECT_EQ(canvas(animation, 0), (std::vector<Pixel>{kClear, kClear, kClear, kRedPx}));
    // Entirely outside: nothing drawn, the frame still counts.
    const auto outside = decoded(screen(2, 2, {fx::solid_frame(5, 5, 2, 2, 0)}));
    ASSERT_EQ(outside.frames.size(), 1u);
    EXPECT_EQ(canvas(outside, 0), std::vector<Pixel>(4, kClear));
}

TEST(DecodeGif, TransparentAndOutOfPaletteIndicesLeaveTheCanvas) {
    // Palette of two (red, green); frame 2 has transparent index 1 and index 3, past the palette.
    fx::GifRecipe recipe{.width = 3, .height = 1, .global_palette = std::vector<fx::Rgb>{kRed, kGreen}};
    recipe.frames.push_back(fx::solid_frame(0, 0, 3, 1, 0));
    fx::GifFrameSpec second{.width = 3, .height = 1, .transparent = 1};
    // Index 1 is transparent and keeps the red below, 0 is drawn, and 3 lies past the two colours
    // and keeps the red as well.
    second.indices = {1, 0, 3};
    // The local palette replaces the global one for this frame: index 0 is blue here, where the
    // global table would give red.
    second.local_palette = std::vector<fx::Rgb>{kBlue, kGreen};
    recipe.frames.push_back(second);
    fx::GifFrameSpec first_alone{.width = 3, .height = 1};
    // Decoded below as the first frame of its own file, on a canvas still clear: indices 3 and 2
    // leave clear pixels, and index 1 gives green.
    first_alone.indices = {3, 2, 1};
    const auto animation = decoded(recipe);
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_EQ(canvas(animation, 1), (std::vector<Pixel>{kRedPx, kBluePx, kRedPx}));
    const auto fresh = decoded({.width = 3, .height = 1, .global_palette = std::vector<fx::Rgb>{kRed, kGreen}, .frames = {first_alone}});
    EXPECT_EQ(canvas(fresh, 0), (std::vector<Pixel>{kClear, kClear, kGreenPx}));
}

TEST(DecodeGif, InterlacedRowsLandWhereTheyBelong) {
    // Eleven rows put at least one row in each of the four interlace passes: 0 and 8, then 4, then
    // 2, 6 and 10, then the odd rows. Left in stored order, the indices would read 0, 0, 0, 2, 2,
    // 2, 1, 3, 1, 3, 1 instead of the repeating 0 to 3 expected here.
    fx::GifFrameSpec frame{.width = 1, .height = 11, .interlaced = true};
    for (std::uint8_t y = 0; y < 11; ++y) frame.indices.push_back(y % 4);
    const auto animation = decoded(screen(1, 11, {frame}));
    const Pixel by_index[] = {kRedPx, kGreenPx, kBluePx, kWhitePx};
    std::vector<Pixel> expected;
    for (int y = 0; y < 11; ++y) expected.push_back(by_index[y % 4]);
    EXPECT_EQ(canvas(animation, 0), expected);
}

TEST(DecodeGif, EmptyFramesCountAndLargeFramesAreRefused) {
    // A 0 × 0 frame draws nothing but still gives a canvas, and the green frame after it must not
    // move up into its place.
    const auto with_empty = decoded(screen(1, 1, {fx::solid_frame(0, 0, 0, 0, 0), fx::solid_frame(0, 0, 1, 1, 1)}));
    ASSERT_EQ(with_empty.frames.size(), 2u);
    EXPECT_EQ(canvas(with_empty, 0), std::vector<Pixel>{kClear});
    EXPECT_EQ(canvas(with_empty, 1), std::vector<Pixel>{kGreenPx});

    // 8193 x 8192 x 4 bytes is just over 256 MiB; the descriptor alone must refuse it.
    fx::GifFrameSpec huge{.width = 8193, .height = 8192, .descriptor_only = true};
    // This frame breaks the four-screens rule too, as 4 × 4 × 4 is only 64 pixels, so the text
    // below also fixes which refusal wins: the memory limit.
    const auto refused = decode_gif(fx::gif_file(screen(4, 4, {huge})));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not decode GIF: a 8193\u00d78192 frame exceeds the 256 MiB memory limit");
}

// Frames larger than the screen are decoded whole: the file's pixels are
// bounded by four screens a frame, counted over the frames so far.
TEST(DecodeGif, PixelsDecodedAreBoundedByTheScreenAndFrameCount) {
    const std::string refusal = "GIF frames are too large for its screen (max 4\u00d7 its area per frame).";
    // Exactly 256 MiB at four bytes a pixel, so it is not over the memory limit and has to be
    // refused by the screen rule.
    fx::GifFrameSpec giant{.width = 8192, .height = 8192, .descriptor_only = true};
    std::vector<fx::GifFrameSpec> spending_saved;  // 99 one-pixel frames save room for a 30 x 200
    for (int i = 0; i < 99; ++i) spending_saved.push_back(fx::solid_frame(0, 0, 1, 1, 0));
    spending_saved.push_back(fx::solid_frame(0, 0, 30, 200, 1));
    struct Case {
        const char* name;
        fx::GifRecipe recipe;
        std::string error;  // empty: decodes
    };
    // The allowance is 4 × screen area × frames so far, set against the sum of the frame areas. On
    // 4 × 4 that is 64 after one frame and 128 after two: 8 × 8 fits exactly, 64 + 72 = 136 does
    // not, and 1 + 100 = 101 does although 100 alone would not. On 8 × 8, 100 frames allow 25600,
    // well above 99 + 6000.
    const Case cases[] = {
        {"four screens in one frame", screen(4, 4, {fx::solid_frame(0, 0, 8, 8, 1)}), ""},
        {"a row past four screens", screen(4, 4, {fx::solid_frame(0, 0, 8, 8, 1), fx::solid_frame(0, 0, 9, 8, 1)}), refusal},
        {"one frame past four screens", screen(4, 4, {fx::solid_frame(0, 0, 9, 8, 1)}), refusal},
        {"small frames leave room for a large one", screen(4, 4, {fx::solid_frame(0, 0, 1, 1, 0), fx::solid_frame(0, 0, 10, 10, 1)}), ""},
        {"saved over many frames", screen(8, 8, spending_saved), ""},
        {"8192 x 8192 on 256 x 256, refused on its descriptor", screen(256, 256, {giant}), refusal},
    };
    for (const Case& c : cases) {
        const auto animation = decode_gif(fx::gif_file(c.recipe));
        if (c.error.empty()) {
            ASSERT_TRUE(animation) << c.name << ": " << animation.error();
            EXPECT_EQ(animation->frames.size(), c.recipe.frames.size()) << c.name;
        } else {
            ASSERT_FALSE(animation) << c.name;
            EXPECT_EQ(animation.error(), c.error) << c.name;
        }
    }
}

TEST(DecodeGif, ReadingErrorsAreParseOrDecodeErrors) {
    const auto good = fx::gif_file(screen(2, 2, {fx::solid_frame(0, 0, 2, 2, 0), fx::solid_frame(0, 0, 2, 2, 1)}));
    const auto cut = [&](std::size_t keep) { return fx::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep)); };
    const auto no_image = fx::gif_file(screen(2, 2, {}));
    const auto no_palette = fx::gif_file({.width = 2, .height = 2, .frames = {fx::solid_frame(0, 0, 2, 2, 0)}});
    // Offsets: 13 header + 12 palette, 8 control block, 10 descriptor, then the first image's data.
    constexpr std::size_t kFirstData = 13 + 12 + 8 + 10;
    fx::Bytes wrong_record = good;
    wrong_record[kFirstData - 10] = 0x99;  // where the first descriptor's 0x2C is

    struct Case { const char* name; fx::Bytes bytes; std::string prefix; };
    // A file cut or wrong before the first image's data is a parse error, and one cut later is a
    // decode error, even if only the trailer byte is gone. For the cut before the second frame:
    // with D data bytes in each image the file has 25 + 2 × (18 + D) + 1 bytes, and half of that
    // plus 12 is 43 + D, where the first image ends.
    const Case cases[] = {
        {"empty", {}, "Could not parse GIF: "},
        {"signature only", fx::Bytes{'G', 'I', 'F', '8', '9', 'a'}, "Could not parse GIF: "},
        {"not a gif", fx::Bytes{'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "Could not parse GIF: "},
        {"cut in the palette", cut(20), "Could not parse GIF: "},
        {"cut in the first descriptor", cut(kFirstData - 4), "Could not parse GIF: "},
        {"no image at all", no_image, "Could not parse GIF: the file holds no image"},
        {"unknown record", wrong_record, "Could not parse GIF: "},
        {"cut in the first image", cut(kFirstData + 3), "Could not decode GIF: "},
        {"cut before the second frame", cut(good.size() / 2 + 12), "Could not decode GIF: "},
        {"no trailer", cut(good.size() - 1), "Could not decode GIF: "},
        {"no colour table", no_palette, "Could not decode GIF: the frame has no colour table"},
    };
    for (const auto& c : cases) {
        const auto animation = decode_gif(c.bytes);
        ASSERT_FALSE(animation) << c.name;
        EXPECT_THAT(animation.error(), StartsWith(c.prefix)) << c.name;
        EXPECT_GT(animation.error().size(), std::string("Could not parse GIF: ").size()) << c.name;
    }
}

}  // namespace
}  // namespace gif_decode_test
}  // namespace pexlor::core
