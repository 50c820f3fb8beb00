/*
 * Pins down the exact bytes that the cursor writers produce, layer by layer: the bitmap of one
 * image, the static file that holds several bitmaps, and the animated RIFF file that holds one
 * static file per frame. The tests build pixels in R, G, B, A order, call a writer and read fields
 * back at fixed offsets through small little-endian readers. The outer layers are compared with
 * the output of the inner ones, so a fault inside encode_cursor_dib shows in its own tests and not
 * in the file tests. Error texts are matched word for word, including the image or frame number in
 * front.
 */
#include "core/cursor/cursor_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pexlor::core {
namespace cursor_file_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first three bytes promote to int and can be shifted as they are. The last one is widened
// first because a byte of 128 or more shifted by 24 does not fit a 32-bit signed int. Reading
// through at() makes a file that is too short throw instead of giving stray values.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}
std::uint16_t u16_at(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
// Takes the four characters as they stand, with no terminator, so the four bytes from that offset
// must lie inside the buffer.
std::string code_at(const Bytes& bytes, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

// Success maps to the empty string, so a call that unexpectedly succeeds shows up as a text
// mismatch, and error() is not touched on a result that holds a value.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string() : result.error();
}

// Every pixel distinct and opaque, so row order and channel order show.
Bytes numbered_pixels(std::uint32_t width, std::uint32_t height) {
    Bytes pixels(std::size_t{width} * height * 4);
    // Neighbouring bytes differ by 7, so the colour channels of one pixel differ from each other:
    // the first pixel is 1, 8, 15. Swapping red and blue therefore changes the result.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

// Rows with two faults fix the order of the checks. A 0 x 300 image reports missing pixels, not
// its size, and a 2 x 2 image with an empty buffer and hotspot 5, 5 reports the buffer. The
// 257-pixel rows carry a buffer of the right length (257 * 4 = 1028), so only the side is at
// fault.
TEST(CheckCursorFrame, Limits) {
    struct Case { std::uint32_t w, h; std::size_t bytes; std::uint32_t hx, hy; std::string error; };
    const Case cases[] = {
        {1, 1, 4, 0, 0, ""},
        {256, 256, 262144, 255, 255, ""},
        {0, 16, 0, 0, 0, "The cursor has no pixels."},
        {16, 0, 0, 0, 0, "The cursor has no pixels."},
        {0, 300, 0, 0, 0, "The cursor has no pixels."},
        {257, 1, 1028, 0, 0, "The cursor is too large (max 256\u00d7256)."},
        {1, 257, 1028, 0, 0, "The cursor is too large (max 256\u00d7256)."},
        {2, 2, 15, 0, 0, "The cursor pixel buffer is 15 bytes, expected 16."},
        {2, 2, 0, 5, 5, "The cursor pixel buffer is 0 bytes, expected 16."},
        {32, 32, 4096, 32, 0, "The cursor hotspot is outside the image."},
        {32, 32, 4096, 0, 32, "The cursor hotspot is outside the image."},
        {32, 32, 4096, 31, 31, ""},
    };
    for (const Case& c : cases) {
        const auto result = check_cursor_frame(c.w, c.h, c.bytes, c.hx, c.hy);
        // The streamed error() is evaluated only when the expectation fails, which is when there
        // is an error to read.
        if (c.error.empty())
            EXPECT_TRUE(result.has_value()) << c.w << "x" << c.h << ": " << result.error();
        else
            EXPECT_EQ(error_of(result), c.error) << c.w << "x" << c.h;
    }
}

TEST(EncodeCursorDib, OnePixelImage) {
    // Alpha 1 is here to show that the mask bit depends on alpha being exactly 0, not on the pixel
    // being nearly invisible.
    for (const std::uint8_t alpha : {0, 1, 255}) {
        const Bytes dib = encode_cursor_dib(1, 1, Bytes{10, 20, 30, alpha});
        // 40 header bytes, 4 colour bytes and one mask row, which takes 4 bytes even for a single
        // bit.
        ASSERT_EQ(dib.size(), 48u);
        EXPECT_EQ(u32_at(dib, 0), 40u);
        EXPECT_EQ(u32_at(dib, 4), 1u);
        // The height field counts colour rows and mask rows together, so one row of pixels is
        // stored as 2.
        EXPECT_EQ(u32_at(dib, 8), 2u);
        EXPECT_EQ(u16_at(dib, 12), 1u);
        EXPECT_EQ(u16_at(dib, 14), 32u);
        EXPECT_EQ(u32_at(dib, 16), 0u);
        EXPECT_EQ(u32_at(dib, 20), 8u);
        for (std::size_t at = 24; at < 40; at += 4) EXPECT_EQ(u32_at(dib, at), 0u);
        // Colour kept even under alpha 0: B, G, R, A.
        EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 44), (Bytes{30, 20, 10, alpha}));
        // The leftmost pixel is the highest bit of the first mask byte, hence 0x80.
        EXPECT_EQ(Bytes(dib.begin() + 44, dib.end()), (Bytes{static_cast<std::uint8_t>(alpha == 0 ? 0x80 : 0), 0, 0, 0}));
    }
}

// The width of 33 is one more than a 32-bit mask unit holds, so this fails if mask rows are padded
// to whole bytes only (5 bytes) or cut to 4.
TEST(EncodeCursorDib, RowsBottomUpAndMaskBits) {
    // 33 x 2: mask rows of 8 bytes. Transparent: row 0 at x = 0 and 32, row 1 at x = 9.
    Bytes pixels = numbered_pixels(33, 2);
    // Returns a reference into the pixel vector, so the vector must not change size while this is
    // used.
    auto alpha_at = [&](std::size_t x, std::size_t y) -> std::uint8_t& { return pixels[(y * 33 + x) * 4 + 3]; };
    alpha_at(0, 0) = 0;
    alpha_at(32, 0) = 0;
    alpha_at(9, 1) = 0;
    const Bytes dib = encode_cursor_dib(33, 2, pixels);
    ASSERT_EQ(dib.size(), 40u + (33 * 4 + 8) * 2);
    EXPECT_EQ(u32_at(dib, 20), (33u * 4 + 8) * 2);
    // The first colour row stored is the bottom row (y = 1).
    for (std::size_t stored = 0; stored < 2; ++stored) {
        // Stored row 0 comes from y = 1 and stored row 1 from y = 0. The loop below also swaps red
        // and blue, since the source is R, G, B, A and the bitmap is B, G, R, A.
        const std::size_t y = 1 - stored;
        for (std::size_t x = 0; x < 33; ++x) {
            const std::size_t out = 40 + stored * 33 * 4 + x * 4;
            const std::size_t in = (y * 33 + x) * 4;
            ASSERT_EQ(dib[out], pixels[in + 2]);
            ASSERT_EQ(dib[out + 1], pixels[in + 1]);
            ASSERT_EQ(dib[out + 2], pixels[in]);
            ASSERT_EQ(dib[out + 3], pixels[in + 3]);
        }
    }
    // The mask starts after both colour rows: 40 + 132 * 2 = 304.
    const std::size_t mask = 40 + 33 * 4 * 2;
    // Mask rows run bottom-up as well, so row 1 comes first. Its x = 9 falls in byte 1 (9 / 8) as
    // the second highest bit, 0x40.
    EXPECT_EQ(Bytes(dib.begin() + mask, dib.begin() + mask + 8), (Bytes{0, 0x40, 0, 0, 0, 0, 0, 0}));
    // In row 0, x = 0 is the top bit of byte 0 and x = 32 the top bit of byte 4.
    EXPECT_EQ(Bytes(dib.begin() + mask + 8, dib.end()), (Bytes{0x80, 0, 0, 0, 0x80, 0, 0, 0}));
}

TEST(WriteRiffChunk, PadsOddData) {
    // The byte already present proves that chunks are appended. It also separates two padding
    // rules: after the data the buffer holds 12 bytes, an even number, and a pad byte still
    // follows, because padding goes by the data length of 3. The length field stays 3 and leaves
    // the pad out.
    Bytes out{0xAA};
    write_riff_chunk(out, "abcd", Bytes{1, 2, 3});
    EXPECT_EQ(out, (Bytes{0xAA, 'a', 'b', 'c', 'd', 3, 0, 0, 0, 1, 2, 3, 0}));
    // Empty data gives just the 8-byte header without padding, starting at offset 13.
    write_riff_chunk(out, "efgh", Bytes{});
    EXPECT_EQ(out.size(), 13u + 8u);
    EXPECT_EQ(code_at(out, 13), "efgh");
    EXPECT_EQ(u32_at(out, 17), 0u);
}

TEST(WriteCursorFile, TwoImages) {
    const Bytes small = numbered_pixels(32, 32);
    const Bytes large = numbered_pixels(48, 48);
    const CursorFileImage images[] = {{small, 3, 4, 32, 32}, {large, 47, 0, 48, 48}};
    const auto file = write_cursor_file(images);
    ASSERT_TRUE(file.has_value()) << file.error();
    // A mask row of 48 bits needs 6 bytes and is padded to 8, so the size is 40 + 200 * 48 = 9640.
    const std::size_t second_size = 40 + (48 * 4 + 8) * 48;
    // 38 is the 6-byte file header plus two 16-byte entries. 4264 is the 32 x 32 bitmap: 40 + (128
    // + 4) * 32.
    ASSERT_EQ(file->size(), 38 + 4264 + second_size);
    EXPECT_EQ(u16_at(*file, 0), 0u);
    EXPECT_EQ(u16_at(*file, 2), 2u);
    EXPECT_EQ(u16_at(*file, 4), 2u);
    const Bytes first_entry(file->begin() + 6, file->begin() + 10);
    EXPECT_EQ(first_entry, (Bytes{32, 32, 0, 0}));
    EXPECT_EQ(u16_at(*file, 10), 3u);
    EXPECT_EQ(u16_at(*file, 12), 4u);
    EXPECT_EQ(u32_at(*file, 14), 4264u);
    EXPECT_EQ(u32_at(*file, 18), 38u);
    EXPECT_EQ(Bytes(file->begin() + 22, file->begin() + 26), (Bytes{48, 48, 0, 0}));
    EXPECT_EQ(u16_at(*file, 26), 47u);
    EXPECT_EQ(u16_at(*file, 28), 0u);
    EXPECT_EQ(u32_at(*file, 30), second_size);
    // The second offset follows directly on the first bitmap, with no gap: 38 + 4264 = 4302.
    EXPECT_EQ(u32_at(*file, 34), 38u + 4264u);
    EXPECT_EQ(Bytes(file->begin() + 38, file->begin() + 38 + 4264), encode_cursor_dib(32, 32, small));
    EXPECT_EQ(Bytes(file->begin() + 38 + 4264, file->end()), encode_cursor_dib(48, 48, large));
}

// Each side has a single byte in the entry, which cannot hold 256. The 256 x 1 image shows that
// width and height are converted separately.
TEST(WriteCursorFile, SideOf256IsWrittenAsZero) {
    const Bytes wide(256 * 1 * 4, 255);
    const Bytes square(256 * 256 * 4, 255);
    const CursorFileImage images[] = {{wide, 0, 0, 256, 1}, {square, 128, 200, 256, 256}};
    const auto file = write_cursor_file(images);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(Bytes(file->begin() + 6, file->begin() + 10), (Bytes{0, 1, 0, 0}));
    EXPECT_EQ(Bytes(file->begin() + 22, file->begin() + 26), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(u16_at(*file, 26), 128u);
    EXPECT_EQ(u16_at(*file, 28), 200u);
}

TEST(WriteCursorFile, Failures) {
    EXPECT_EQ(error_of(write_cursor_file({})), "The cursor has no images.");

    const Bytes good = numbered_pixels(16, 16);
    const Bytes short_buffer(16 * 16 * 4 - 1, 0);
    // The short buffer sits between two good images, so the error must name the one that failed,
    // counting from 1.
    const CursorFileImage second_short[] = {{good, 0, 0, 16, 16}, {short_buffer, 0, 0, 16, 16}, {good, 0, 0, 16, 16}};
    EXPECT_EQ(error_of(write_cursor_file(second_short)), "Image 2: The cursor pixel buffer is 1023 bytes, expected 1024.");

    const CursorFileImage third_hotspot[] = {{good, 0, 0, 16, 16}, {good, 0, 0, 16, 16}, {good, 16, 0, 16, 16}};
    EXPECT_EQ(error_of(write_cursor_file(third_hotspot)), "Image 3: The cursor hotspot is outside the image.");

    const CursorFileImage empty[] = {{{}, 0, 0, 0, 0}};
    EXPECT_EQ(error_of(write_cursor_file(empty)), "Image 1: The cursor has no pixels.");
}

TEST(WriteAnimatedCursor, OneFrameLayout) {
    const Bytes pixels = numbered_pixels(32, 32);
    const RgbaFrame frames[] = {{pixels, 100}};
    const auto file = write_animated_cursor(32, 32, frames, 5, 6);
    ASSERT_TRUE(file.has_value()) << file.error();
    // 12 bytes of RIFF header, 44 for anih, 12 for rate, 12 for the LIST header with its type, 8
    // for the icon header and 4286 of icon data. The length fields below leave out their own
    // 8-byte chunk headers, so RIFF holds 4374 - 8 = 4366.
    ASSERT_EQ(file->size(), 4374u);
    EXPECT_EQ(code_at(*file, 0), "RIFF");
    EXPECT_EQ(u32_at(*file, 4), 4366u);
    EXPECT_EQ(code_at(*file, 8), "ACON");
    EXPECT_EQ(code_at(*file, 12), "anih");
    EXPECT_EQ(u32_at(*file, 16), 36u);
    // The leading 36 is the size of these nine 4-byte fields. The 6 at index 7 is the display
    // time: 100 ms in sixtieths of a second.
    const std::uint32_t header[] = {36, 1, 1, 0, 0, 32, 1, 6, 1};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(u32_at(*file, 20 + 4 * i), header[i]) << "anih field " << i;
    EXPECT_EQ(code_at(*file, 56), "rate");
    EXPECT_EQ(u32_at(*file, 60), 4u);
    EXPECT_EQ(u32_at(*file, 64), 6u);
    EXPECT_EQ(code_at(*file, 68), "LIST");
    EXPECT_EQ(u32_at(*file, 72), 4298u);
    EXPECT_EQ(code_at(*file, 76), "fram");
    EXPECT_EQ(code_at(*file, 80), "icon");
    EXPECT_EQ(u32_at(*file, 84), 4286u);
    // The icon data is a one-image static cursor file.
    const CursorFileImage image{pixels, 5, 6, 32, 32};
    const auto cur = write_cursor_file({&image, 1});
    ASSERT_TRUE(cur.has_value());
    EXPECT_EQ(Bytes(file->begin() + 88, file->end()), *cur);
}

TEST(WriteAnimatedCursor, DisplayTimes) {
    struct Case { std::uint32_t delay_ms, rate; };
    // The rate is the delay in sixtieths of a second, rounded, and at least 1. 8 ms is 0.48 and is
    // raised to 1, while 25 ms is 1.5 and becomes 2. The largest delay times 60 does not fit in 32
    // bits, so the last row fails if the product is formed in that width.
    const Case cases[] = {{0, 1}, {8, 1}, {9, 1}, {25, 2}, {100, 6}, {1000, 60}, {4294967295u, 257698038u}};
    const Bytes pixels(4, 255);
    std::vector<RgbaFrame> frames;
    for (const Case& c : cases) frames.push_back({pixels, c.delay_ms});
    const auto file = write_animated_cursor(1, 1, frames, 0, 0);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(u32_at(*file, 20 + 4 * 7), 1u);  // the default time is the first frame's
    ASSERT_EQ(code_at(*file, 56), "rate");
    ASSERT_EQ(u32_at(*file, 60), 4 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(u32_at(*file, 64 + 4 * i), cases[i].rate) << cases[i].delay_ms << " ms";
}

TEST(WriteAnimatedCursor, FramesInOrderAt256) {
    std::vector<RgbaFrame> frames;
    // Each frame is filled with its own index, so one colour byte is enough to tell which frame
    // was written where.
    for (std::uint8_t i = 0; i < 3; ++i) frames.push_back({Bytes(256 * 256 * 4, i), 50});
    const auto file = write_animated_cursor(256, 256, frames, 255, 0);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(u32_at(*file, 4), file->size() - 8);
    // File header and entry (22), bitmap header (40), then 256 rows of 1024 colour and 32 mask
    // bytes: 270398 in all. The size is even, so no pad byte comes between icons and the walk
    // below can step by 8 + icon_size.
    const std::size_t icon_size = 22 + 40 + (256 * 4 + 32) * 256;
    std::size_t at = 64 + 4 * 3;
    ASSERT_EQ(code_at(*file, at), "LIST");
    EXPECT_EQ(u32_at(*file, at + 4), 4 + 3 * (8 + icon_size));
    at += 12;
    for (std::uint8_t i = 0; i < 3; ++i) {
        ASSERT_EQ(code_at(*file, at), "icon");
        ASSERT_EQ(u32_at(*file, at + 4), icon_size);
        EXPECT_EQ(file->at(at + 8 + 6), 0);  // 256 written as 0
        EXPECT_EQ(file->at(at + 8 + 7), 0);
        EXPECT_EQ(u16_at(*file, at + 8 + 10), 255u);
        EXPECT_EQ(u32_at(*file, at + 8 + 18), 22u);
        EXPECT_EQ(file->at(at + 8 + 22 + 40), i) << "frame " << int{i};  // first colour byte
        at += 8 + icon_size;
    }
    // The walk has to end exactly at the end of the file, so nothing may follow the last frame.
    EXPECT_EQ(at, file->size());
}

TEST(WriteAnimatedCursor, Failures) {
    const Bytes pixels(16 * 16 * 4, 255);
    EXPECT_EQ(error_of(write_animated_cursor(16, 16, {}, 0, 0)), "The cursor has no frames.");

    const std::vector<RgbaFrame> two_hundred(200, RgbaFrame{pixels, 10});
    EXPECT_TRUE(write_animated_cursor(16, 16, two_hundred, 0, 0).has_value());
    // Refused before any frame is looked at: these frames would all fail their check.
    const std::vector<RgbaFrame> too_many(201, RgbaFrame{{}, 10});
    EXPECT_EQ(error_of(write_animated_cursor(16, 16, too_many, 0, 0)), "The cursor has too many frames (max 200).");

    std::vector<RgbaFrame> third_short(4, RgbaFrame{pixels, 10});
    third_short[2].pixels.pop_back();
    // The same list gives three different errors. Only frame 3 has a short buffer, but a bad
    // hotspot or side applies to each frame, so checking in order stops at frame 1 before the
    // short one is reached.
    EXPECT_EQ(error_of(write_animated_cursor(16, 16, third_short, 0, 0)),
              "Frame 3: The cursor pixel buffer is 1023 bytes, expected 1024.");
    EXPECT_EQ(error_of(write_animated_cursor(16, 16, third_short, 16, 0)),
              "Frame 1: The cursor hotspot is outside the image.");
    EXPECT_EQ(error_of(write_animated_cursor(257, 16, third_short, 0, 0)),
              "Frame 1: The cursor is too large (max 256\u00d7256).");
}

}  // namespace
}  // namespace cursor_file_test
}  // namespace pexlor::core
