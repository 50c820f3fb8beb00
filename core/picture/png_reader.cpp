// PNG through libpng's simplified API, which reports every failure as text in
// the image's message instead of jumping out of our frames.
#include <png.h>

#include <memory>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

std::expected<DecodedPicture, std::string> read_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const auto release = std::unique_ptr<png_image, decltype(&png_image_free)>(&image, &png_image_free);
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::unexpected(read_error(image.message));

    // Keep the file's own channels (grey, grey + alpha, RGB, RGBA) at 8 bits;
    // a palette expands to RGB or RGBA.
    image.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
    const int channels = static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(image.format));
    if (auto fits = check_limits(image.width, image.height, static_cast<unsigned>(channels), limits); !fits)
        return std::unexpected(fits.error());

    DecodedPicture picture{.width = image.width, .height = image.height, .channels = channels};
    picture.samples.resize(std::size_t{image.width} * image.height * static_cast<unsigned>(channels));
    if (!png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) return std::unexpected(read_error(image.message));
    return picture;
}

}  // namespace pexlor::core::picture
