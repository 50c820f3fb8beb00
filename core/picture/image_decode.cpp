/*
 * Turns picture bytes into RGBA by sniffing the format, decoding under a set of limits, optionally
 * shrinking, and widening the samples to four channels. Failures travel as text through
 * std::expected, so each stage passes an earlier error on untouched. The scaled path sends PNG
 * through a streaming route and the other formats through a whole decode; the share-code path has
 * no scaling step.
 */
#include "core/picture/image_decode.hpp"

#include <cstdint>
#include <utility>

#include "core/picture/fit_size.hpp"
#include "core/picture/picture_readers.hpp"
#include "core/picture/png_rows.hpp"
#include "core/picture/resample.hpp"

namespace pexlor::core {
namespace {

using picture::DecodedPicture;
using picture::DecodeLimits;

// A picture scaled to fit 512 holds its decoded samples, the scaler's
// buffers and the scaled samples at once, so all of them come out of the
// budget, before a sample is allocated.
std::uint64_t fitting_bytes(std::uint32_t width, std::uint32_t height, int channels) {
    const PictureSize size = fit_within_512(width, height);
    // An unchanged size means no scaler runs, so nothing is added to the decode cost.
    if (size.width == width && size.height == height) return 0;
    return picture::resample_bytes(width, height, size.width, size.height, channels);
}

// Sides are unbounded here, so the byte budget alone refuses a picture.
constexpr DecodeLimits kScaledLimits{UINT32_MAX, UINT32_MAX, 512ull << 20, &fitting_bytes};
constexpr DecodeLimits kShareFrameLimits{512, 512, 64ull << 20};
constexpr std::string_view kUnreadable = "Could not read the image.";

std::expected<DecodedPicture, std::string> read_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    const auto reader = picture::sniff_format(bytes);
    if (!reader) return std::unexpected(reader.error());
    auto decoded = (*reader)(bytes, limits);
    // A reader can succeed with a 0 x 0 picture, as read_jpeg does for non-positive sizes; it
    // becomes an error here, so later steps have pixels to work on.
    if (decoded && (decoded->width == 0 || decoded->height == 0)) return std::unexpected(std::string(kUnreadable));
    return decoded;
}

Raster to_rgba(DecodedPicture&& picture) {
    Raster raster{.width = picture.width, .height = picture.height};
    const std::size_t count = std::size_t{picture.width} * picture.height;
    if (picture.channels == 4) {
        raster.pixels.assign(picture.samples.begin(), picture.samples.end());
        return raster;
    }
    raster.pixels.resize(count * 4);
    const std::uint8_t* in = picture.samples.data();
    std::uint8_t* out = raster.pixels.data();
    // The input steps by its own channel count, the output by 4: grey 200 with alpha 128 becomes
    // 200, 200, 200, 128. Layouts without alpha become opaque.
    for (std::size_t i = 0; i < count; ++i, in += picture.channels, out += 4) {
        switch (picture.channels) {
            case 1: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case 2: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            default: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
        }
    }
    return raster;
}

std::expected<DecodedPicture, std::string> fitted(std::expected<DecodedPicture, std::string>&& decoded) {
    if (!decoded) return decoded;
    const PictureSize size = fit_within_512(decoded->width, decoded->height);
    if (size.width == decoded->width && size.height == decoded->height) return decoded;
    return picture::resample_triangle(*decoded, size.width, size.height);
}

// A PNG that must shrink goes to the scaler row by row as libpng decodes it,
// never held whole: the same bytes as scaling the whole picture.
std::expected<DecodedPicture, std::string> fitted_png(std::span<const std::uint8_t> bytes) {
    // The limits are checked as if the whole picture were held, so the budget refuses the same
    // PNGs whether or not they are streamed.
    auto png = picture::PngRows::open(bytes, kScaledLimits);
    if (!png) return std::unexpected(png.error());
    if (png->width() == 0 || png->height() == 0) return std::unexpected(std::string(kUnreadable));
    const PictureSize size = fit_within_512(png->width(), png->height());
    // Must be decided before any row is read, since read_whole needs an untouched reader. fitted
    // then scales an interlaced picture and passes one that already fits straight through.
    if (png->interlaced() || (size.width == png->width() && size.height == png->height())) return fitted(png->read_whole());
    // The callback borrows png, which outlives the call, and a failed row read is handed to the
    // scaler as its error.
    return picture::resample_triangle_rows({png->width(), png->height(), png->channels()}, size.width, size.height,
                                           [&png](std::span<std::uint8_t> row) { return png->read_row(row); });
}

}  // namespace

std::expected<Raster, std::string> decode_image_512(std::span<const std::uint8_t> bytes) {
    // A sniffing error compares unequal to read_png, so it takes the second branch, where
    // read_picture sniffs again and returns the text.
    auto decoded = picture::sniff_format(bytes) == &picture::read_png ? fitted_png(bytes) : fitted(read_picture(bytes, kScaledLimits));
    if (!decoded) return std::unexpected(decoded.error());
    return to_rgba(std::move(*decoded));
}

std::expected<Raster, std::string> decode_image(std::span<const std::uint8_t> bytes) {
    auto decoded = read_picture(bytes, kShareFrameLimits);
    if (!decoded) return std::unexpected(decoded.error());
    return to_rgba(std::move(*decoded));
}

}  // namespace pexlor::core
