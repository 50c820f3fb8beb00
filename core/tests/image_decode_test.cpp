/*
 * Checks how PNG, JPEG, WebP and BMP files become RGBA pictures of at most 512 × 512, using files
 * that the fixtures make in memory. Two entry points are tested: decode_image never scales and
 * refuses a side over 512, while decode_image_512 shrinks large pictures to fit. Shrinking has two
 * paths, one that scales PNG rows as they are decoded and one that needs the whole picture, and
 * both must give equal pixels and equal errors. The other tests cover memory limits judged from
 * headers, damaged files, and sample values that must come through unchanged. No state passes
 * between tests.
 */
#include "core/picture/image_decode.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/picture/fit_size.hpp"
#include "core/picture/picture_readers.hpp"
#include "core/picture/resample.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace image_decode_test {
namespace {

namespace fx = fixtures;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The input length must be a multiple of 3, because each round reads three bytes. The added alpha
// makes each pixel opaque.
std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
}

TEST(FitWithin512, KeepsAspectInsideTheBox) {
    struct Case { std::uint32_t w, h, out_w, out_h; };
    // The longer side may end below 512 to keep the aspect. For 513 × 300 the height scales to
    // 299.4, so 299, and the width that goes with 299 is 513 × 299 / 300 = 511.3, so 511. For 683
    // × 2 the height becomes 1 and the width half of 683, rounded to 342. No side may reach 0:
    // 100000 × 3 gives 512 × 1.
    const Case cases[] = {
        {512, 100, 512, 100}, {100, 512, 100, 512}, {1, 1, 1, 1},
        {1024, 768, 512, 384}, {1920, 1080, 512, 288}, {513, 300, 511, 299},
        {683, 2, 342, 1}, {600, 1, 512, 1}, {1, 600, 1, 512}, {6000, 4000, 512, 341}, {100000, 3, 512, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_within_512(c.w, c.h), (PictureSize{c.out_w, c.out_h})) << c.w << "x" << c.h;
}

TEST(DecodeImage512, ScalesLargePngsToTheFittedSize) {
    struct Case { std::uint32_t w, h, out_w, out_h; };
    // The sizes repeat rows of the fit_within_512 table, checked here on decoded files. 512 × 100
    // already fits and must keep its size.
    for (const auto& c : {Case{512, 100, 512, 100}, {1024, 768, 512, 384}, {513, 300, 511, 299}, {683, 2, 342, 1}, {600, 1, 512, 1}}) {
        const auto raster = decode_image_512(fx::png_file(c.w, c.h, 4, fx::pattern(c.w, c.h, 4)));
        ASSERT_TRUE(raster) << raster.error();
        EXPECT_EQ(raster->width, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(raster->height, c.out_h) << c.w << "x" << c.h;
        EXPECT_EQ(raster->pixels.size(), std::size_t{c.out_w} * c.out_h * 4);
    }
}

TEST(DecodeImage512, UnscaledPicturesKeepTheirExactPixels) {
    // 512 is the longest side that is left alone, so this picture sits right at the edge where
    // scaling begins.
    const auto rgba = fx::pattern(512, 100, 4);
    const auto raster = decode_image_512(fx::png_file(512, 100, 4, rgba));
    ASSERT_TRUE(raster) << raster.error();
    EXPECT_EQ(raster->pixels, rgba);
}

TEST(DecodeImage512, ScalingKeepsAFlatColourAndIgnoresTransparentNeighbours) {
    // Left half opaque orange, right half transparent black: a filter that
    // did not weight colour by alpha would darken the orange at the border.
    const std::uint32_t w = 1024, h = 4;
    // The zero fill is already the transparent black half, so the loops write only columns 0 to
    // 511.
    std::vector<std::uint8_t> rgba(w * h * 4, 0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w / 2; ++x) {
            std::uint8_t* p = &rgba[(y * w + x) * 4];
            p[0] = 250, p[1] = 120, p[2] = 10, p[3] = 255;
        }
    const auto raster = decode_image_512(fx::png_file(w, h, 4, rgba));
    ASSERT_TRUE(raster) << raster.error();
    ASSERT_EQ(raster->width, 512u);
    ASSERT_EQ(raster->height, 2u);
    bool saw_partial = false;
    for (std::size_t i = 0; i < raster->pixels.size(); i += 4) {
        const std::uint8_t* p = &raster->pixels[i];
        // A pixel with alpha 0 shows no colour, so its colour bytes are not compared.
        if (p[3] == 0) continue;
        // Without a partly transparent pixel the colour checks would prove nothing about the
        // border, since no output pixel would have mixed the two halves.
        saw_partial |= p[3] != 255;
        EXPECT_NEAR(p[0], 250, 1) << i / 4;
        EXPECT_NEAR(p[1], 120, 1) << i / 4;
        EXPECT_NEAR(p[2], 10, 1) << i / 4;
    }
    EXPECT_TRUE(saw_partial) << "the border should blend into partial alpha";
    // Byte 3 is the alpha of the first pixel and the last byte the alpha of the last pixel, each
    // far inside its own half.
    EXPECT_EQ(raster->pixels[3], 255);
    EXPECT_EQ(raster->pixels.back(), 0);
}

// The rows of a PNG as its file stores them, in a gradient that wraps.
std::vector<std::uint8_t> stored_rows(std::uint32_t w, std::uint32_t h, int depth, int channels) {
    // PNG packs small samples and rounds each row up to a whole byte: 5 one-bit pixels take (5 +
    // 7) / 8 = 1 byte. The depth counts bits per channel, so 16-bit RGBA takes 8 bytes a pixel.
    const std::uint32_t row_bytes = (w * static_cast<std::uint32_t>(channels * depth) + 7) / 8;
    return fx::pattern(row_bytes, h, 1, w + h);
}

// The casts keep the low eight bits, so values wrap: entry 7 has a red of 259 - 256 = 3. Asking
// for 0 entries gives the empty palette used by the layouts that have none.
std::vector<std::array<std::uint8_t, 3>> palette_of(int entries) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (int i = 0; i < entries; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11), static_cast<std::uint8_t>(i * i)});
    return palette;
}

// A PNG that must shrink is scaled row by row as libpng decodes it, an
// Adam7 one only once it is whole: the same picture must come out of both,
// for every layout libpng hands over and sizes that meet the filter's edges.
TEST(DecodeImage512, PngsScaledAsTheirRowsArriveMatchTheWholePicture) {
    // colour_type uses PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    // trns holds the tRNS bytes: for a palette one alpha for each leading entry, for RGB one
    // colour of three 16-bit values, here (3, 5, 7).
    struct Case { const char* name; std::uint32_t w, h; int depth, colour_type; int palette; std::vector<std::uint8_t> trns;
                  std::uint32_t out_w, out_h; };
    // Each picture has a side over 512, since only one that shrinks is scaled row by row. The
    // palettes have as many entries as their bit depth can name, 16 for 4 bits and 256 for 8, so
    // the gradient cannot name a missing one.
    const Case cases[] = {
        {"rgba", 1100, 700, 8, 6, 0, {}, 512, 326},
        {"rgb, odd sizes", 1031, 517, 8, 2, 0, {}, 512, 257},
        {"grey, portrait", 601, 1301, 8, 0, 0, {}, 237, 512},
        {"grey + alpha", 777, 1025, 8, 4, 0, {}, 388, 512},
        {"16-bit rgba", 600, 700, 16, 6, 0, {}, 439, 512},
        {"16-bit grey", 1025, 513, 16, 0, 0, {}, 512, 256},
        {"palette 4-bit with tRNS", 2000, 1999, 4, 3, 16, {0, 128, 255, 7}, 512, 512},
        {"palette 8-bit", 515, 800, 8, 3, 256, {}, 330, 512},
        {"grey 1-bit", 1000, 513, 1, 0, 0, {}, 512, 263},
        {"rgb with a transparent colour", 700, 600, 8, 2, 0, {0, 3, 0, 5, 0, 7}, 512, 439},
        {"one pixel box edge", 513, 300, 8, 6, 0, {}, 511, 299},
        {"one output row", 1500, 3, 8, 2, 0, {}, 500, 1},
        {"one output column", 3, 1500, 8, 4, 0, {}, 1, 500},
        {"two rows to one", 683, 2, 8, 6, 0, {}, 342, 1},
    };
    for (const auto& c : cases) {
        // Channels as the file stores them, not as decoded: a palette pixel is a single index, so
        // types 0 and 3 both count one.
        const int channels = c.colour_type == 0 || c.colour_type == 3 ? 1 : c.colour_type == 4 ? 2 : c.colour_type == 2 ? 3 : 4;
        fx::PngLayout layout{.width = c.w, .height = c.h, .bit_depth = c.depth, .colour_type = c.colour_type,
                         .palette = palette_of(c.palette), .transparency = c.trns};
        const auto rows = stored_rows(c.w, c.h, c.depth, channels);
        const auto by_rows = decode_image_512(fx::png_encoded(layout, rows));
        // Only the interlace flag differs between the two files. The encoder gets the same rows,
        // so a difference in the result comes from the path taken.
        layout.interlaced = true;
        const auto whole = decode_image_512(fx::png_encoded(layout, rows));
        ASSERT_TRUE(by_rows) << c.name << ": " << by_rows.error();
        ASSERT_TRUE(whole) << c.name << ": " << whole.error();
        EXPECT_EQ(by_rows->width, c.out_w) << c.name;
        EXPECT_EQ(by_rows->height, c.out_h) << c.name;
        EXPECT_EQ(by_rows->width, whole->width) << c.name;
        EXPECT_EQ(by_rows->height, whole->height) << c.name;
        // The two paths must agree byte for byte, with no tolerance. A change to rounding or
        // filter weights in one needs the same change in the other.
        EXPECT_TRUE(by_rows->pixels == whole->pixels) << c.name;
    }
}

// The row-by-row scaler against the whole-picture one where decoding never
// takes it: one axis growing, the weighting off, a row source that fails.
TEST(ResampleTriangleRows, MatchesTheWholePictureOnEveryAxisAndWeighting) {
    struct Case { std::uint32_t w, h; int channels; std::uint32_t out_w, out_h; picture::AlphaWeighting weighting; };
    // The first case grows in width (10 to 23) while its height halves, the second shrinks in
    // width and grows in height (9 to 20), and the last keeps its width and loses one row. Channel
    // counts from 1 to 4 all occur.
    const Case cases[] = {
        {10, 600, 4, 23, 300, picture::AlphaWeighting::colour_by_alpha},
        {700, 9, 3, 350, 20, picture::AlphaWeighting::colour_by_alpha},
        {640, 480, 4, 320, 240, picture::AlphaWeighting::none},
        {641, 479, 2, 100, 77, picture::AlphaWeighting::none},
        {300, 300, 1, 300, 299, picture::AlphaWeighting::colour_by_alpha},
    };
    for (const auto& c : cases) {
        picture::DecodedPicture whole{.width = c.w, .height = c.h, .channels = c.channels};
        const auto samples = fx::pattern(c.w, c.h, c.channels, 7);
        whole.samples.assign(samples.begin(), samples.end());
        const std::size_t stride = std::size_t{c.w} * static_cast<unsigned>(c.channels);
        std::size_t next = 0;
        // The source is not told which row is wanted, so it relies on being called from top to
        // bottom, once for each row. The counter picks the row and afterwards shows how many were
        // read.
        const auto by_rows = picture::resample_triangle_rows({c.w, c.h, c.channels}, c.out_w, c.out_h, [&](std::span<std::uint8_t> row) {
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(next * stride), stride, row.begin());
            ++next;
            return std::expected<void, std::string>{};
        }, c.weighting);
        const auto expected = picture::resample_triangle(whole, c.out_w, c.out_h, c.weighting);
        ASSERT_TRUE(by_rows && expected) << c.w << "x" << c.h;
        EXPECT_EQ(next, c.h) << "every row read once, " << c.w << "x" << c.h;
        EXPECT_TRUE(by_rows->samples == expected->samples) << c.w << "x" << c.h;
    }
    int calls = 0;
    // The source fails on its 40th call out of 64. The error must come back word for word, and the
    // count must stay at 40, so no row is asked for after a failure.
    const auto failed = picture::resample_triangle_rows({64, 64, 3}, 32, 32, [&](std::span<std::uint8_t>) -> std::expected<void, std::string> {
        if (++calls == 40) return std::unexpected("row 40 is damaged");
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "row 40 is damaged");
    EXPECT_EQ(calls, 40);
}

// Scaled as they arrive, the rows are still all read: damage anywhere, past
// the last row the filter needs too, fails as reading the whole file does.
TEST(DecodeImage512, DamagedPngsScaledAsTheirRowsArriveFailAsTheWholeReadDoes) {
    const std::uint32_t w = 1200, h = 900;
    const auto file = fx::png_encoded({.width = w, .height = h, .colour_type = 2}, stored_rows(w, h, 8, 3));
    const std::string_view idat = "IDAT";
    // A PNG may spread its data over several IDAT chunks, so this looks for the last one. The
    // result is the position of the chunk's type, and its data starts four bytes later.
    const auto last_idat = static_cast<std::size_t>(std::find_end(file.begin(), file.end(), idat.begin(), idat.end()) - file.begin());
    // IEND carries no data and takes 12 bytes: 4 for the length, 4 for the type and 4 for the CRC.
    // The 4 bytes before it are the CRC of the last IDAT.
    const std::size_t crc_at = file.size() - 12 - 4;  // before IEND
    // The change at last_idat + 6 is meant for the third data byte, so the data has to reach past
    // it before the CRC begins.
    ASSERT_LT(last_idat + 8, crc_at) << "the last IDAT holds data";
    const auto flipped = [&](std::size_t at) { auto out = file; out[at] ^= 0x10; return out; };
    struct Case { const char* name; fx::Bytes file; };
    const Case cases[] = {
        {"cut in the middle", fx::Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2))},
        {"cut inside the last CRC", fx::Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(crc_at + 2))},
        {"last IDAT's data changed", flipped(last_idat + 6)},
        {"last IDAT's CRC changed", flipped(crc_at + 1)},
    };
    // Wide enough for the 1200 × 900 picture to pass, so that the reference error comes from the
    // damage and not from a limit. The last value is 512 MiB.
    const picture::DecodeLimits whole_limits{UINT32_MAX, UINT32_MAX, 512ull << 20};
    for (const auto& c : cases) {
        const auto whole = picture::read_png(c.file, whole_limits);
        ASSERT_FALSE(whole) << c.name;
        const auto by_rows = decode_image_512(c.file);
        ASSERT_FALSE(by_rows) << c.name;
        // Failing is not enough: the row path has to report the same problem in the same words as
        // the full read.
        EXPECT_EQ(by_rows.error(), whole.error()) << c.name;
    }
    // Shows that the four failures come from the damage and not from the file they were made from.
    EXPECT_TRUE(decode_image_512(file)) << "undamaged";
}

TEST(DecodeImage, EveryFormatComesBackAsRgba) {
    // Both sides are under 512, so the two decoders must give the same exact pixels. The odd width
    // matters for BMP, whose rows are padded to a multiple of four bytes: 9 × 3 is 27, stored as
    // 28.
    const std::uint32_t w = 9, h = 7;
    const auto rgba = fx::pattern(w, h, 4);
    const auto rgb = fx::pattern(w, h, 3);
    const auto grey = fx::pattern(w, h, 1);
    std::vector<std::uint8_t> grey_alpha = fx::pattern(w, h, 2);

    struct Case { const char* name; fx::Bytes file; std::vector<std::uint8_t> expected; };
    std::vector<std::uint8_t> from_grey, from_grey_alpha;
    for (const std::uint8_t g : grey) from_grey.insert(from_grey.end(), {g, g, g, 255});
    // Each pair is grey and alpha. The grey is repeated for red, green and blue, and the alpha is
    // kept.
    for (std::size_t i = 0; i < grey_alpha.size(); i += 2)
        from_grey_alpha.insert(from_grey_alpha.end(), {grey_alpha[i], grey_alpha[i], grey_alpha[i], grey_alpha[i + 1]});
    const Case cases[] = {
        {"png rgba", fx::png_file(w, h, 4, rgba), rgba},
        {"png rgb", fx::png_file(w, h, 3, rgb), rgb_to_rgba(rgb)},
        {"png grey", fx::png_file(w, h, 1, grey), from_grey},
        {"png grey+alpha", fx::png_file(w, h, 2, grey_alpha), from_grey_alpha},
        {"webp lossless", fx::webp_lossless_file(w, h, rgba), rgba},
        {"bmp", fx::bmp_file(w, h, rgb), rgb_to_rgba(rgb)},
    };
    for (const auto& c : cases) {
        for (const auto decode : {&decode_image, &decode_image_512}) {
            const auto raster = decode(c.file);
            ASSERT_TRUE(raster) << c.name << ": " << raster.error();
            EXPECT_EQ(raster->width, w) << c.name;
            EXPECT_EQ(raster->height, h) << c.name;
            EXPECT_EQ(raster->pixels, c.expected) << c.name;
        }
    }
}

TEST(DecodeImage, JpegsDecodeCloseToTheirSource) {
    const std::uint32_t w = 16, h = 16;
    std::vector<std::uint8_t> rgb(w * h * 3);
    // One flat colour, because JPEG is lossy and sharp changes would need a wider tolerance than
    // the 3 allowed below.
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 90;
    const std::vector<std::uint8_t> grey(w * h, 77);
    struct Case { const char* name; fx::Bytes file; std::array<int, 3> colour; };
    // The grey file has a single channel, whose value must come back in all three colours.
    for (const auto& c : {Case{"colour", fx::jpeg_file(w, h, 3, rgb), {200, 40, 90}}, Case{"grey", fx::jpeg_file(w, h, 1, grey), {77, 77, 77}}}) {
        const auto raster = decode_image(c.file);
        ASSERT_TRUE(raster) << c.name << ": " << raster.error();
        ASSERT_EQ(raster->pixels.size(), std::size_t{w} * h * 4);
        for (std::size_t i = 0; i < raster->pixels.size(); i += 4) {
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(raster->pixels[i + k], c.colour[k], 3) << c.name;
            ASSERT_EQ(raster->pixels[i + 3], 255);
        }
    }
}

TEST(DecodeImage, NeverScalesAndRefusesMoreThan512) {
    const auto square = decode_image(fx::png_file(512, 512, 4, fx::pattern(512, 512, 4)));
    ASSERT_TRUE(square) << square.error();
    EXPECT_EQ(square->width, 512u);

    struct Case { const char* name; fx::Bytes file; };
    // The limit holds for each side, not for the area: 513 × 1 has few pixels and is still
    // refused. There is a case for each of the four formats, so no reader can skip the check.
    const Case cases[] = {
        {"png 513x1", fx::png_file(513, 1, 4, fx::pattern(513, 1, 4))},
        {"png 1x513", fx::png_file(1, 513, 4, fx::pattern(1, 513, 4))},
        {"png 1024x768", fx::png_file(1024, 768, 3, fx::pattern(1024, 768, 3))},
        {"jpeg 600x8", fx::jpeg_file(600, 8, 3, fx::pattern(600, 8, 3))},
        {"webp 513x2", fx::webp_lossless_file(513, 2, fx::pattern(513, 2, 4))},
        {"bmp 2x600", fx::bmp_file(2, 600, fx::pattern(2, 600, 3))},
    };
    for (const auto& c : cases) {
        const auto raster = decode_image(c.file);
        ASSERT_FALSE(raster) << c.name;
        EXPECT_THAT(raster.error(), StartsWith("Could not read the image: ")) << c.name;
        EXPECT_THAT(raster.error(), HasSubstr("512\u00d7512 limit")) << c.name;
    }
}

TEST(DecodeImage512, RefusesPicturesOverTheBudgetFromTheirHeaders) {
    // Headers alone: if the size were not checked first, decoding would try
    // to allocate gigabytes before noticing the data is missing.
    struct Case { const char* name; fx::Bytes file; };
    // The sizes fit their formats' fields: JPEG stores a side in 16 bits, so 60000 is possible,
    // and 2144927490 is just below 2^31, the bound of BMP's signed height. 16777216 × 4 and 8192 ×
    // 8192 are both 2^26 pixels, 256 MiB at four bytes each, so only the cost of scaling on top
    // takes them past 512 MiB.
    const Case cases[] = {
        {"png 20000x20000", fx::png_header_only(20000, 20000)},
        {"jpeg 60000x60000", fx::with_jpeg_size(fx::jpeg_file(8, 8, 3, fx::pattern(8, 8, 3)), 60000, 60000)},
        {"bmp 30000x30000", fx::bmp_header_only(30000, 30000)},
        // Within the decoder's own budget, but not with the scaling after it:
        // 54 bytes that once took seconds and most of a gigabyte to scale.
        {"bmp 16777216x4", fx::bmp_header_only(16777216, 4)},
        {"bmp 8192x8192", fx::bmp_header_only(8192, 8192)},
        // So tall that the scaler's own per-axis sums would overflow.
        {"bmp 3x2144927490", fx::bmp_header_only(3, 2144927490)},
    };
    for (const auto& c : cases) {
        const auto raster = decode_image_512(c.file);
        ASSERT_FALSE(raster) << c.name;
        EXPECT_THAT(raster.error(), StartsWith("Could not read the image: ")) << c.name;
        // Asking for this text rules out a failure that came later, from the missing data.
        EXPECT_THAT(raster.error(), HasSubstr("needs more than 512 MiB")) << c.name;
    }
}

TEST(DecodeImage, JpegsFailOnTheFirstWarning) {
    const auto rgb = fx::pattern(32, 24, 3);
    const auto progressive = fx::jpeg_file(32, 24, 3, rgb, 90, true);
    // The undamaged progressive file must decode, so that the failure of its damaged copy below
    // can be put down to the damage.
    ASSERT_TRUE(decode_image(progressive));
    const auto baseline = fx::jpeg_file(32, 24, 3, rgb);
    auto junk_only = baseline;
    // The last two bytes are the end marker FF D9, so the junk lies between the image data and
    // that marker. The pixels are complete by then, and the file is refused all the same.
    junk_only.insert(junk_only.end() - 2, 16, 0x12);  // before the end marker
    struct Case { const char* name; fx::Bytes file; const char* text; };
    // 0xc4 is the marker of a Huffman table and 0xd9 that of the image's end. Where the text is
    // null, only the common prefix is checked.
    const Case cases[] = {
        // A fatal error after a warning once left every sample as the allocator found it.
        {"warning, then a fatal error", fx::jpeg_warning_then_error(progressive), "extraneous bytes before marker 0xc4"},
        {"junk before the end", junk_only, "extraneous bytes before marker 0xd9"},
        {"cut", fx::Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(baseline.size() * 2 / 3)),
         "Premature end of JPEG file"},
        // 653 bytes that once took seconds of made-up rows.
        {"header claiming 9000x9000", fx::with_jpeg_size(fx::jpeg_file(8, 8, 3, fx::pattern(8, 8, 3)), 9000, 9000), nullptr},
    };
    for (const auto& c : cases) {
        const auto raster = decode_image_512(c.file);
        ASSERT_FALSE(raster) << c.name;
        EXPECT_THAT(raster.error(), StartsWith("Could not read the image: ")) << c.name;
        // The 9000 × 9000 case is left out here because decode_image refuses such a size whatever
        // the data is like.
        if (c.text) {
            EXPECT_THAT(raster.error(), HasSubstr(c.text)) << c.name;
            EXPECT_FALSE(decode_image(c.file)) << c.name;
        }
    }
}

TEST(DecodeImage, BmpIndicesPastThePaletteAreTransparentBlack) {
    // A 2-entry palette; the last pixel of each row names entry 200.
    const std::vector<std::array<std::uint8_t, 3>> palette{{10, 20, 30}, {200, 100, 50}};
    const std::uint32_t w = 3, h = 2;
    // Each row names entries 0 and 1 and then 200, which a palette of two does not have. That
    // pixel must come out as four zero bytes, while real entries get alpha 255.
    const std::vector<std::uint8_t> indices{0, 1, 200, 1, 0, 200};
    const std::vector<std::uint8_t> expected{10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 0,
                                             200, 100, 50, 255, 10, 20, 30, 255, 0, 0, 0, 0};
    for (const auto decode : {&decode_image, &decode_image_512}) {
        const auto raster = decode(fx::bmp_palette_file(w, h, palette, indices));
        ASSERT_TRUE(raster) << raster.error();
        EXPECT_EQ(raster->pixels, expected);
    }
    // A full palette needs no filling, and a palette that only its filler colour would match still works.
    std::vector<std::array<std::uint8_t, 3>> full(256);
    // With 256 entries each 8-bit index is real, so 200 now names the colour (200, 1, 2). Bytes 8
    // to 11 below are the third pixel, the one that was transparent before.
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = {static_cast<std::uint8_t>(i), 1, 2};
    const auto raster = decode_image(fx::bmp_palette_file(w, h, full, indices));
    ASSERT_TRUE(raster) << raster.error();
    EXPECT_EQ(raster->pixels[8], 200);
    EXPECT_EQ(raster->pixels[11], 255);
    const auto offset_inside_header = [&] {
        auto file = fx::bmp_palette_file(w, h, palette, indices);
        // Byte 10 is the low byte of the little-endian pixel offset. The two headers take 14 + 40
        // = 54 bytes, so an offset of 40 points back into them and the file must be refused.
        file[10] = 40;  // pixel data "starting" inside the info header
        return file;
    }();
    EXPECT_FALSE(decode_image(offset_inside_header));
}

TEST(DecodeImage, PngSamplesAreTheStoredValuesWhateverTheGamma) {
    // 16-bit samples scale as they are (0x8080 is 128); gAMA changes nothing.
    struct Case { const char* name; int depth, colour_type; std::vector<std::uint8_t> samples; std::optional<std::uint32_t> gamma;
                  std::vector<std::uint8_t> rgba; };
    // Samples are stored high byte first, and 0x8080 is 32896, which over 257 gives 128, just as
    // 0x4040 gives 64. gAMA holds 100000 times the gamma, so 100000 is 1.0 and 45455 is 1/2.2.
    // Correcting 1.0 for an ordinary 2.2 display would brighten 128, and that must not happen.
    const Case cases[] = {
        {"16-bit grey", 16, 0, {0x80, 0x80, 0xFF, 0xFF}, std::nullopt, {128, 128, 128, 255, 255, 255, 255, 255}},
        {"16-bit rgba", 16, 6, {0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt,
         {128, 0, 255, 64, 0, 0, 0, 0}},
        {"8-bit grey, gamma 1.0", 8, 0, {128, 64}, 100000, {128, 128, 128, 255, 64, 64, 64, 255}},
        {"8-bit rgb, gamma 1/2.2", 8, 2, {128, 10, 250, 1, 2, 3}, 45455, {128, 10, 250, 255, 1, 2, 3, 255}},
        {"16-bit grey, gamma 1.0", 16, 0, {0x80, 0x80, 0x00, 0x00}, 100000, {128, 128, 128, 255, 0, 0, 0, 255}},
    };
    for (const auto& c : cases)
        for (const auto decode : {&decode_image, &decode_image_512}) {
            const auto raster = decode(fx::png_raw_file(2, 1, c.depth, c.colour_type, c.samples, c.gamma));
            ASSERT_TRUE(raster) << c.name << ": " << raster.error();
            EXPECT_EQ(raster->pixels, c.rgba) << c.name;
        }
}

// A changed byte of image data is refused by its chunk's CRC; a zlib
// checksum that disagrees while the CRC holds is not checked a second time.
TEST(DecodeImage, PngImageDataIsCheckedByTheChunkCrc) {
    const std::vector<std::uint8_t> samples = {10, 20, 30, 40, 50, 60};
    const auto file = fx::png_raw_file(2, 1, 8, 2, samples);
    const std::string_view idat_type = "IDAT";
    const auto type_at = static_cast<std::size_t>(std::search(file.begin(), file.end(), idat_type.begin(), idat_type.end()) - file.begin());
    ASSERT_LT(type_at, file.size());
    // IDAT: 78 01, one final stored block (flag, length, its complement), filter byte, samples, Adler-32, CRC.
    const std::size_t data_length = 2 + 5 + 1 + samples.size() + 4;
    // The data is 2 + 5 + 1 + 6 + 4 = 18 bytes long. Counted from the chunk type, the first sample
    // is at 4 + 2 + 5 + 1 = 12 and the Adler-32 at 4 + 18 - 4 = 18.
    const std::size_t first_sample = type_at + 4 + 2 + 5 + 1, adler_at = type_at + 4 + data_length - 4;
    const auto with_crc = [&](fx::Bytes changed) {
        // A PNG chunk's CRC covers its type and data but not its length, hence 4 + 18 bytes from
        // type_at. It is stored high byte first, which the shifts by 24, 16, 8 and 0 produce.
        const auto crc = fx::crc32(std::span(changed).subspan(type_at, 4 + data_length));
        for (int i = 0; i < 4; ++i) changed[type_at + 4 + data_length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        return changed;
    };
    // Writing the CRC afresh into an untouched file must change nothing. If it does, the offsets
    // are wrong and the two checks below would hit other bytes than they mean to.
    ASSERT_EQ(with_crc(file), file) << "the chunk is where the test expects it";
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 255};

    auto damaged = file;
    // The stored CRC is left as it was, so it no longer fits the data.
    damaged[first_sample] ^= 0x40;
    const auto refused = decode_image(damaged);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), ::testing::HasSubstr("CRC error"));

    auto other_adler = file;
    // Here the CRC is computed again after the change, so only zlib's own checksum disagrees, and
    // the picture must still decode with its pixels intact.
    other_adler[adler_at] ^= 0x01;
    const auto decoded = decode_image(with_crc(other_adler));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pixels, rgba);
}

TEST(DecodeImage, UnreadableDataFailsWithTheReadersText) {
    const auto png = fx::png_file(20, 20, 4, fx::pattern(20, 20, 4));
    const auto jpeg = fx::jpeg_file(20, 20, 3, fx::pattern(20, 20, 3));
    const auto webp = fx::webp_lossless_file(20, 20, fx::pattern(20, 20, 4));
    const auto bmp = fx::bmp_file(20, 20, fx::pattern(20, 20, 3));
    const auto gif = fx::gif_file({.width = 1, .height = 1, .global_palette = std::vector<fx::Rgb>{{1, 2, 3}}, .frames = {fx::solid_frame(0, 0, 1, 1, 0)}});
    const auto cut = [](const fx::Bytes& file, std::size_t keep) { return fx::Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)); };
    struct Case { const char* name; fx::Bytes file; const char* text; };
    // A null text asks only for the prefix with some reason after it. The JPEG cut at 30 bytes
    // gives the bare sentence without a reason. The BMP has rows of 20 × 3 = 60 bytes, which need
    // no padding, so the one byte cut off is a real sample. The 512 × 512 header is within the
    // size limits of both decoders and so gets as far as the missing pixels.
    const Case cases[] = {
        {"empty", {}, "Could not read the image: the format is not PNG, JPEG, WebP or BMP."},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "Could not read the image: the format is not PNG, JPEG, WebP or BMP."},
        {"gif", gif, "Could not read the image: GIF files are read as animations, not as pictures."},
        {"png cut", cut(png, png.size() / 2), nullptr},
        {"png signature only", cut(png, 8), nullptr},
        {"jpeg cut before its frame header", cut(jpeg, 30), "Could not read the image."},
        {"webp cut", cut(webp, webp.size() / 2), nullptr},
        {"bmp cut", cut(bmp, 40), nullptr},
        // Not read as zeros: for decode_image_512 a header alone could claim
        // 60 million pixels, seconds of decoding and scaling.
        {"bmp cut in its pixels", cut(bmp, bmp.size() - 1), "Could not read the image: the BMP file is shorter than its pixels."},
        {"bmp header claiming 512x512", fx::bmp_header_only(512, 512), "Could not read the image: the BMP file is shorter than its pixels."},
    };
    for (const auto& c : cases) {
        // Both entry points must give the same text, so a change to one of these messages has to
        // reach both.
        for (const auto decode : {&decode_image, &decode_image_512}) {
            const auto raster = decode(c.file);
            ASSERT_FALSE(raster) << c.name;
            if (c.text) {
                EXPECT_EQ(raster.error(), c.text) << c.name;
            } else {
                EXPECT_THAT(raster.error(), StartsWith("Could not read the image: ")) << c.name;
                EXPECT_GT(raster.error().size(), std::string("Could not read the image: ").size()) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace image_decode_test
}  // namespace pexlor::core
