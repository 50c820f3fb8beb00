#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <climits>

#include "core/picture/resample.hpp"

namespace pexlor::core::picture {

std::expected<DecodedPicture, std::string> resample_triangle(const DecodedPicture& source, std::uint32_t width, std::uint32_t height) {
    if (source.width > INT_MAX / 4 || source.height > INT_MAX || width > INT_MAX / 4 || height > INT_MAX)
        return std::unexpected(read_error("the picture is too large to scale."));
    DecodedPicture out{.width = width, .height = height, .channels = source.channels};
    out.samples.resize(std::size_t{width} * height * static_cast<unsigned>(source.channels));
    const int alpha_channel = source.channels == 2 ? 1 : source.channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
    if (!stbir_resize_uint8_generic(source.samples.data(), static_cast<int>(source.width), static_cast<int>(source.height), 0,
                                    out.samples.data(), static_cast<int>(width), static_cast<int>(height), 0, source.channels,
                                    alpha_channel, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
        return std::unexpected(read_error("out of memory while scaling the picture."));
    return out;
}

}  // namespace pexlor::core::picture
