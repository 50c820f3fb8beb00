/*
 * Compiles stb_image and stb_image_resize into this translation unit and wraps them as reference
 * decoders. The GIF functions share load_gif, which decodes the whole animation, lends the pixels
 * to a callback and then frees them. The still path decodes one picture and resizes it itself. The
 * two implementation macros must come before the stb includes, and no other source linked with
 * this one may define them with external linkage, or the stb functions would be defined twice.
 */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <string>
#include <vector>

#include "core/bench/stb_reference.hpp"
#include "core/common/base64.hpp"
#include "core/picture/fit_size.hpp"

namespace pexlor::core::bench {

namespace {

// The pixels belong to stb and live only while the callback runs, so a callback must copy what it
// wants to keep. On a failed decode it isn't called and the result is 0.
template <class Use>
int load_gif(std::span<const std::uint8_t> bytes, Use use) {
    int* delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &width, &height, &frames, &channels, 4);
    // Bytes in one RGBA canvas, the distance from one frame to the next: 4 * 64 * 64 = 16384 for a
    // 64 x 64 GIF. Starting from a size_t keeps the product out of int arithmetic.
    const std::size_t canvas = std::size_t{4} * static_cast<unsigned>(width) * static_cast<unsigned>(height);
    if (pixels) use(pixels, canvas, static_cast<std::size_t>(frames));
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return pixels ? frames : 0;
}

}  // namespace

int stb_decode_gif(std::span<const std::uint8_t> bytes) {
    return load_gif(bytes, [](const stbi_uc*, std::size_t, std::size_t) {});
}

int stb_decode_gif_base64(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> texts;
    const int frames = load_gif(bytes, [&](const stbi_uc* pixels, std::size_t canvas, std::size_t count) {
        for (std::size_t frame = 0; frame < count; ++frame) texts.push_back(base64_encode({pixels + frame * canvas, canvas}));
    });
    return static_cast<int>(texts.size()) == frames ? frames : 0;
}

std::vector<std::uint8_t> stb_gif_canvases(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> canvases;
    load_gif(bytes, [&](const stbi_uc* pixels, std::size_t canvas, std::size_t count) { canvases.assign(pixels, pixels + canvas * count); });
    return canvases;
}

int stb_decode_512(std::span<const std::uint8_t> bytes) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0);
    if (!pixels) return 0;
    const PictureSize size = fit_within_512(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::vector<stbi_uc> out(std::size_t{size.width} * size.height * static_cast<unsigned>(channels));
    // A stride of 0 means tightly packed rows. With four channels, channel 3 is named as alpha, so
    // colours are weighted by it.
    stbir_resize_uint8_generic(pixels, width, height, 0, out.data(), static_cast<int>(size.width), static_cast<int>(size.height), 0,
                               channels, channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    stbi_image_free(pixels);
    return static_cast<int>(size.width);
}

}  // namespace pexlor::core::bench
