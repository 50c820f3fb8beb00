/*
 * Encodes RGBA pixels as PNG in memory through libpng's callbacks, and wraps the result as a
 * base64 data URL. One PngOutput serves as both the write target and the error store, so it must
 * outlive the libpng structs. Errors leave libpng by a long jump into write_png, which turns them
 * into a false return that encode_png converts to text.
 */
#include "core/picture/png_encode.hpp"

#include <png.h>

#include <csetjmp>
#include <string_view>

#include "core/common/base64.hpp"

namespace pexlor::core {
namespace {

struct PngOutput {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

// libpng calls this from C code, so an allocation exception is caught here and turned into a
// libpng error instead of unwinding through the library.
void append_bytes(png_structp png, png_bytep data, std::size_t length) {
    auto& output = *static_cast<PngOutput*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        output.bytes.insert(output.bytes.end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    // Outside the handler: png_error jumps, and no object of ours may be live then.
    if (!stored) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

// libpng requires its error handler not to return. The message is copied before the jump because
// encode_png reads it afterwards.
[[noreturn]] void keep_error(png_structp png, png_const_charp message) {
    static_cast<PngOutput*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Every local here is trivially destructible, so libpng's longjmp back to
// the setjmp is well defined.
bool write_png(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
    // Returns 0 when first set; a later error jumps back here with 1. It has to precede the libpng
    // calls below, which may all raise errors.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    const std::size_t stride = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, rgba + y * stride);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0) return std::unexpected("The image has no pixels.");
    // Both factors are below 2^32, so the 64-bit product cannot overflow before the * 4 check.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // A 2 x 2 image needs exactly 16 bytes. write_png does no bounds checks of its own and relies
    // on this match when it steps through the rows.
    if (pixels > UINT64_MAX / 4 || rgba.size() != pixels * 4) return std::unexpected("The image buffer does not match its dimensions.");

    PngOutput output;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, &keep_error, &ignore_warning);
    if (!png) return std::unexpected("Could not encode the image: out of memory");
    png_infop info = png_create_info_struct(png);
    if (info) {
        png_set_write_fn(png, &output, &append_bytes, &flush_nothing);
        if (!write_png(png, info, width, height, rgba.data())) {
            // The message lives in output, not in the libpng structs, so it survives their
            // destruction.
            png_destroy_write_struct(&png, &info);
            return std::unexpected("Could not encode the image: " + output.error);
        }
    } else {
        output.error = "out of memory";
    }
    // Reached after success and after a failed info allocation; libpng accepts a null info here.
    png_destroy_write_struct(&png, &info);
    if (!output.error.empty()) return std::unexpected("Could not encode the image: " + output.error);
    // The explicit move is needed because a member of a local is not moved implicitly, and the
    // whole file would be copied.
    return std::move(output.bytes);
}

std::expected<std::string, std::string> png_data_url(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    const auto png = encode_png(width, height, rgba);
    if (!png) return std::unexpected(png.error());
    return "data:image/png;base64," + base64_encode(*png);
}

}  // namespace pexlor::core
