// PNG through libpng's full reader. Samples are the stored values: a gAMA
// chunk changes nothing and 16-bit samples are scaled to 8 bits as they
// are, as every other reader gives its file's values. (The simplified API
// converts through the file's gamma and takes 16-bit data as linear.)
//
// libpng reports errors by longjmp. The two steps that call into it keep
// every object with a destructor outside them, so the jump skips none.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {
namespace {

struct PngRead {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::jmp_buf jump;
    char message[200] = "";
    png_structp png = nullptr;
    png_infop info = nullptr;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::strncpy(read->message, message ? message : "unknown error", sizeof read->message - 1);
    std::longjmp(read->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (read->bytes.size() - read->at < count) png_error(png, "the PNG file is truncated.");
    std::memcpy(out, read->bytes.data() + read->at, count);
    read->at += count;
}

// Reads up to the first image data and sets 8-bit grey, grey + alpha, RGB or
// RGBA output; false with the message on a libpng error.
bool read_header(PngRead& read) {
    if (setjmp(read.jump)) return false;
    png_set_read_fn(read.png, &read, &read_bytes);
    // Every chunk's CRC is still checked, IDAT's over the compressed image
    // data, so a damaged file is still refused; zlib's Adler-32 would check
    // the same data again after inflating, over many times as many bytes.
    png_set_option(read.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(read.png, read.info);
    const int colour = png_get_color_type(read.png, read.info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read.png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(read.png, read.info) < 8) png_set_expand_gray_1_2_4_to_8(read.png);
    if (png_get_valid(read.png, read.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(read.png);
    png_set_scale_16(read.png);
    png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    return true;
}

bool read_rows(PngRead& read, png_bytepp rows) {
    if (setjmp(read.jump)) return false;
    png_read_image(read.png, rows);
    return true;
}

struct PngRelease {
    PngRead& read;
    ~PngRelease() { png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr); }
};

}  // namespace

std::expected<DecodedPicture, std::string> read_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    PngRead read{.bytes = bytes};
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, &on_error, &on_warning);
    if (!read.png) return std::unexpected(read_error("out of memory."));
    const PngRelease release{read};
    read.info = png_create_info_struct(read.png);
    if (!read.info) return std::unexpected(read_error("out of memory."));
    if (!read_header(read)) return std::unexpected(read_error(read.message));

    const std::uint32_t width = png_get_image_width(read.png, read.info);
    const std::uint32_t height = png_get_image_height(read.png, read.info);
    const int channels = png_get_channels(read.png, read.info);
    if (auto fits = check_limits(width, height, static_cast<unsigned>(channels), channels, limits); !fits)
        return std::unexpected(fits.error());
    const std::size_t stride = std::size_t{width} * static_cast<unsigned>(channels);
    if (png_get_rowbytes(read.png, read.info) != stride) return std::unexpected(read_error("unexpected PNG row size."));

    DecodedPicture picture{.width = width, .height = height, .channels = channels};
    picture.samples.resize(stride * height);
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = picture.samples.data() + stride * y;
    if (!read_rows(read, rows.data())) return std::unexpected(read_error(read.message));
    return picture;
}

}  // namespace pexlor::core::picture
