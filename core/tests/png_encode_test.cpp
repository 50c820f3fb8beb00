/*
 * Exercises the PNG encoder and its data-URL wrapper: which buffers they refuse, how a libpng
 * failure is reported, and whether pixels survive the trip. Encoded files are read back two ways,
 * through libpng's own header reader for the format and through decode_image for the pixels.
 */
#include "core/picture/png_encode.hpp"

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/picture/image_decode.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace png_encode_test {
namespace {

using ::testing::StartsWith;

TEST(EncodePng, RefusesEmptyOrMismatchedBuffers) {
    struct Case { std::uint32_t w, h; std::size_t bytes; const char* text; };
    // A zero dimension is reported ahead of a size mismatch, as 4x0 with 16 bytes shows. Otherwise
    // the buffer must hold exactly width * height * 4 bytes: 2x2 needs 16, so 15 and 17 both fail.
    const Case cases[] = {
        {0, 0, 0, "The image has no pixels."},
        {0, 4, 0, "The image has no pixels."},
        {4, 0, 16, "The image has no pixels."},
        {2, 2, 15, "The image buffer does not match its dimensions."},
        {2, 2, 17, "The image buffer does not match its dimensions."},
        {2, 2, 0, "The image buffer does not match its dimensions."},
        // 2^31 * 2^31 * 4 wraps to 0 in 64 bits: an empty buffer must not pass for it.
        {0x80000000u, 0x80000000u, 0, "The image buffer does not match its dimensions."},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 4, "The image buffer does not match its dimensions."},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> buffer(c.bytes, 0x7F);
        const auto png = encode_png(c.w, c.h, buffer);
        ASSERT_FALSE(png) << c.w << "x" << c.h << " with " << c.bytes;
        EXPECT_EQ(png.error(), c.text) << c.w << "x" << c.h << " with " << c.bytes;
        const auto url = png_data_url(c.w, c.h, buffer);
        ASSERT_FALSE(url);
        EXPECT_EQ(url.error(), c.text);
    }
}

TEST(EncodePng, EncoderFailuresCarryTheLibrarysText) {
    // Wider than libpng accepts by default (1,000,000 columns).
    const std::vector<std::uint8_t> row(std::size_t{1'000'001} * 4, 0);
    // The buffer has the right size for 1,000,001 pixels, so the size rule passes and the failure
    // has to come from libpng.
    const auto png = encode_png(1'000'001, 1, row);
    ASSERT_FALSE(png);
    EXPECT_THAT(png.error(), StartsWith("Could not encode the image: "));
    EXPECT_GT(png.error().size(), std::string("Could not encode the image: ").size());
}

// Reads the header with libpng's simplified reader: bit depth and colour type.
png_uint_32 png_format(const std::vector<std::uint8_t>& file) {
    // libpng's simplified reader needs the struct zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
    const png_uint_32 format = image.format;
    // The pixels are never read, so the reader's state must be released by hand; format is copied
    // out first.
    png_image_free(&image);
    return format;
}

TEST(EncodePng, RoundTripsEveryByteAsEightBitRgba) {
    struct Case { std::uint32_t w, h; };
    for (const auto& c : {Case{1, 1}, {7, 5}, {64, 3}, {512, 512}}) {
        auto rgba = fixtures::pattern(c.w, c.h, 4, c.w);
        // Byte 3 is the first pixel's alpha. An encoder that cleared colours under zero alpha
        // would fail the pixel comparison below.
        rgba[3] = 0;  // a fully transparent pixel keeps its colour bytes too
        const auto png = encode_png(c.w, c.h, rgba);
        ASSERT_TRUE(png) << png.error();
        // Equality rules out greyscale, palette, 16-bit and alpha-less files, since each of those
        // sets or drops a format flag.
        EXPECT_EQ(png_format(*png), PNG_FORMAT_RGBA) << c.w << "x" << c.h;
        const auto back = decode_image(*png);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        EXPECT_EQ(back->pixels, rgba) << c.w << "x" << c.h;
    }
}

TEST(PngDataUrl, IsPaddedStandardBase64OfThePngFile) {
    const auto rgba = fixtures::pattern(3, 3, 4);
    const auto url = png_data_url(3, 3, rgba);
    ASSERT_TRUE(url) << url.error();
    constexpr std::string_view prefix = "data:image/png;base64,";
    ASSERT_THAT(*url, StartsWith(prefix));
    const auto file = base64_decode(std::string_view(*url).substr(prefix.size()));
    ASSERT_TRUE(file) << "not strict padded standard Base64";
    // The expected file comes from a second encode, so this also needs encoding to give the same
    // bytes each time.
    EXPECT_EQ(*file, *encode_png(3, 3, rgba));
}

}  // namespace
}  // namespace png_encode_test
}  // namespace pexlor::core
