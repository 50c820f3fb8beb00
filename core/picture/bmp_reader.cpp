// BMP through stb_image, built here with every other format switched off and
// every function static, so nothing else in the program can reach its
// loaders for other formats.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cstring>
#include <memory>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

std::expected<DecodedPicture, std::string> read_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.size() > INT_MAX) return std::unexpected(read_error("the BMP file is too large."));
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // stb's failure texts are thread-local in C++, so concurrent calls keep their own.
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) return std::unexpected(read_error(stbi_failure_reason()));
    if (width <= 0 || height <= 0) return DecodedPicture{.width = 0, .height = 0, .channels = 4};
    // stb's RGBA buffer and our copy of it.
    if (auto fits = check_limits(static_cast<unsigned>(width), static_cast<unsigned>(height), 8, limits); !fits)
        return std::unexpected(fits.error());

    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
        stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), &stbi_image_free);
    if (!decoded) return std::unexpected(read_error(stbi_failure_reason()));
    DecodedPicture picture{.width = static_cast<std::uint32_t>(width), .height = static_cast<std::uint32_t>(height), .channels = 4};
    picture.samples.assign(decoded.get(), decoded.get() + std::size_t{picture.width} * picture.height * 4);
    return picture;
}

}  // namespace pexlor::core::picture
