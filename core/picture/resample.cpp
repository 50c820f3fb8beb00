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
namespace {

// stb adds an axis's input size and both filter margins in int; shrinking a
// header's huge claimed size to a few pixels makes that sum overflow.
bool axis_sums_overflow(std::uint32_t input, std::uint32_t output) {
    const double margins = 2.0 * (2.0 * input / output + 1.0);
    return static_cast<double>(input) + margins > static_cast<double>(INT_MAX);
}

bool too_large(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width, std::uint32_t height) {
    if (source_width == 0 || source_height == 0 || width == 0 || height == 0) return true;
    return source_width > INT_MAX / 4 || source_height > INT_MAX || width > INT_MAX / 4 || height > INT_MAX ||
           axis_sums_overflow(source_width, width) || axis_sums_overflow(source_height, height);
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The contributor and coefficient tables stb builds for one axis, in bytes.
std::uint64_t axis_table_bytes(stbir_filter filter, float scale, int input_size, int output_size) {
    const std::uint64_t contributors = static_cast<std::uint64_t>(stbir__get_contributors(scale, filter, input_size, output_size));
    const auto coefficients = static_cast<std::uint64_t>(stbir__get_coefficient_width(filter, scale));
    return saturating_multiply(contributors, sizeof(stbir__contributors) + saturating_multiply(coefficients, sizeof(float)));
}

}  // namespace

// stbir__calculate_memory's own sums, kept in 64 bits: its 32-bit total wraps
// for the sizes a hostile header claims.
std::uint64_t resample_bytes(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width, std::uint32_t height,
                             int channels) {
    if (too_large(source_width, source_height, width, height)) return UINT64_MAX;
    const float horizontal = static_cast<float>(width) / static_cast<float>(source_width);
    const float vertical = static_cast<float>(height) / static_cast<float>(source_height);
    const auto row = [&](std::uint64_t pixels) { return saturating_multiply(pixels, static_cast<std::uint64_t>(channels) * sizeof(float)); };
    const auto margin = static_cast<std::uint64_t>(stbir__get_filter_pixel_margin(STBIR_FILTER_TRIANGLE, horizontal));
    const auto ring_rows = static_cast<std::uint64_t>(stbir__get_filter_pixel_width(STBIR_FILTER_TRIANGLE, vertical)) + 1;
    std::uint64_t total = axis_table_bytes(STBIR_FILTER_TRIANGLE, horizontal, static_cast<int>(source_width), static_cast<int>(width));
    total = saturating_add(total, axis_table_bytes(STBIR_FILTER_TRIANGLE, vertical, static_cast<int>(source_height), static_cast<int>(height)));
    total = saturating_add(total, row(source_width + 2 * margin));  // decode buffer
    total = saturating_add(total, saturating_multiply(row(width), ring_rows + 2));  // ring, horizontal and encode buffers
    return saturating_add(total, saturating_multiply(std::uint64_t{width} * height, static_cast<std::uint64_t>(channels)));
}

std::expected<DecodedPicture, std::string> resample_triangle(const DecodedPicture& source, std::uint32_t width, std::uint32_t height,
                                                             AlphaWeighting weighting) {
    if (too_large(source.width, source.height, width, height)) return std::unexpected(read_error("the picture is too large to scale."));
    DecodedPicture out{.width = width, .height = height, .channels = source.channels};
    out.samples.resize(std::size_t{width} * height * static_cast<unsigned>(source.channels));
    const int alpha_channel = weighting == AlphaWeighting::none ? STBIR_ALPHA_CHANNEL_NONE
                              : source.channels == 2            ? 1
                              : source.channels == 4            ? 3
                                                                : STBIR_ALPHA_CHANNEL_NONE;
    if (!stbir_resize_uint8_generic(source.samples.data(), static_cast<int>(source.width), static_cast<int>(source.height), 0,
                                    out.samples.data(), static_cast<int>(width), static_cast<int>(height), 0, source.channels,
                                    alpha_channel, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
        return std::unexpected(read_error("out of memory while scaling the picture."));
    return out;
}

}  // namespace pexlor::core::picture
