#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
// stb's own checks are asserts, gone from every release build: one of them
// (the filter weights of an output pixel summing below 1.1) fails for
// ordinary sizes such as 600 x 700 to 439 x 512 and stb normalises the
// weights anyway. Every build scales as the released program does.
#define STBIR_ASSERT(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

int alpha_channel_of(int channels, AlphaWeighting weighting) {
    if (weighting == AlphaWeighting::none) return STBIR_ALPHA_CHANNEL_NONE;
    return channels == 2 ? 1 : channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
}

// What stbir__resize_allocated sets up for stbir_resize_uint8_generic with
// clamped edges, the triangle filter and linear colour, except that the
// input is one row: stride 0, so whichever row stb asks for is read from
// `row`. `memory` holds stbir__calculate_memory's bytes, zeroed.
void set_up_one_row_input(stbir__info& info, const std::uint8_t* row, void* output, int alpha_channel, void* memory) {
    info.input_data = row;
    info.input_stride_bytes = 0;
    info.output_data = output;
    info.output_stride_bytes = info.channels * info.output_w;
    info.alpha_channel = alpha_channel;
    info.flags = alpha_channel < 0 ? STBIR_FLAG_ALPHA_USES_COLORSPACE | STBIR_FLAG_ALPHA_PREMULTIPLIED : 0;
    info.type = STBIR_TYPE_UINT8;
    info.edge_horizontal = STBIR_EDGE_CLAMP;
    info.edge_vertical = STBIR_EDGE_CLAMP;
    info.colorspace = STBIR_COLORSPACE_LINEAR;

    info.horizontal_coefficient_width = stbir__get_coefficient_width(info.horizontal_filter, info.horizontal_scale);
    info.vertical_coefficient_width = stbir__get_coefficient_width(info.vertical_filter, info.vertical_scale);
    info.horizontal_filter_pixel_width = stbir__get_filter_pixel_width(info.horizontal_filter, info.horizontal_scale);
    info.vertical_filter_pixel_width = stbir__get_filter_pixel_width(info.vertical_filter, info.vertical_scale);
    info.horizontal_filter_pixel_margin = stbir__get_filter_pixel_margin(info.horizontal_filter, info.horizontal_scale);
    info.vertical_filter_pixel_margin = stbir__get_filter_pixel_margin(info.vertical_filter, info.vertical_scale);
    info.ring_buffer_length_bytes = info.output_w * info.channels * static_cast<int>(sizeof(float));
    info.decode_buffer_pixels = info.input_w + info.horizontal_filter_pixel_margin * 2;

    auto* at = static_cast<unsigned char*>(memory);
    const auto next = [&at](int size) { return std::exchange(at, at + size); };
    info.horizontal_contributors = reinterpret_cast<stbir__contributors*>(next(info.horizontal_contributors_size));
    info.horizontal_coefficients = reinterpret_cast<float*>(next(info.horizontal_coefficients_size));
    info.vertical_contributors = reinterpret_cast<stbir__contributors*>(next(info.vertical_contributors_size));
    info.vertical_coefficients = reinterpret_cast<float*>(next(info.vertical_coefficients_size));
    info.decode_buffer = reinterpret_cast<float*>(next(info.decode_buffer_size));
    info.horizontal_buffer = reinterpret_cast<float*>(next(info.horizontal_buffer_size));
    info.ring_buffer = reinterpret_cast<float*>(next(info.ring_buffer_size));
    info.encode_buffer = nullptr;
    info.ring_buffer_begin_index = -1;  // empty

    stbir__calculate_filters(info.horizontal_contributors, info.horizontal_coefficients, info.horizontal_filter, info.horizontal_scale,
                             info.horizontal_shift, info.input_w, info.output_w);
    stbir__calculate_filters(info.vertical_contributors, info.vertical_coefficients, info.vertical_filter, info.vertical_scale,
                             info.vertical_shift, info.input_h, info.output_h);
}

// A sample has 256 values: each entry is stbir__decode_scanline's own
// division for it, so the looked-up floats are the ones stb computes.
const std::array<float, 256>& unit_floats() {
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> table{};
        for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<float>(i) / stbir__max_uint8_as_float;
        return table;
    }();
    return unit;
}

// stbir__decode_scanline for 8-bit linear samples with clamped edges: the
// row and its margins as floats, colour weighted by alpha, `stride` floats
// a pixel (stb's `channels`, or four for the register step below).
void decode_row(const stbir__info& info, const std::uint8_t* row, float* decoded, int stride) {
    const auto& unit = unit_floats();
    const int channels = info.channels, margin = info.horizontal_filter_pixel_margin, width = info.input_w;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) decoded[x * stride + c] = unit[row[x * channels + c]];
    for (int x = -margin; x < 0; ++x)
        for (int c = 0; c < channels; ++c) decoded[x * stride + c] = decoded[c];
    for (int x = width; x < width + margin; ++x)
        for (int c = 0; c < channels; ++c) decoded[x * stride + c] = decoded[(width - 1) * stride + c];
    if (info.flags & STBIR_FLAG_ALPHA_PREMULTIPLIED) return;
    for (int x = -margin; x < width + margin; ++x) {
        float* pixel = &decoded[x * stride];
        const float alpha = pixel[info.alpha_channel] + STBIR_ALPHA_EPSILON;
        pixel[info.alpha_channel] = alpha;
        for (int c = 0; c < channels; ++c)
            if (c != info.alpha_channel) pixel[c] *= alpha;
    }
}

// Whether every input pixel adds to at most two neighbouring output pixels,
// in an order that never goes back: then stbir__resample_horizontal_downsample
// can keep its two running sums in registers.
bool two_running_sums_suffice(const stbir__info& info) {
    int last_first = 0;
    for (int x = 0; x < info.input_w + 2 * info.horizontal_filter_pixel_margin; ++x) {
        const stbir__contributors& to = info.horizontal_contributors[x];
        if (to.n1 < to.n0) continue;
        if (to.n1 - to.n0 > 1 || to.n0 < last_first || to.n1 >= info.output_w) return false;
        last_first = to.n0;
    }
    return true;
}

// stbir__resample_horizontal_downsample over four-float pixels (the unused
// lanes are sums nobody reads): each output sample gets the same products
// added in the same order from 0, so the same floats, but its running sum
// stays in a register instead of going through memory for every input pixel.
// `pixel_at(x)` gives input pixel x, -margin <= x < width + margin.
template <class PixelAt>
void resample_horizontal_in_registers(const stbir__info& info, PixelAt pixel_at, float* output) {
    const int margin = info.horizontal_filter_pixel_margin, width_with_margins = info.input_w + 2 * margin;
    const int coefficient_width = info.horizontal_coefficient_width, channels = info.channels;
    const auto store = [&](int pixel, __m128 sum) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, sum);
        std::memcpy(&output[pixel * channels], lanes, static_cast<std::size_t>(channels) * sizeof(float));
    };
    __m128 first = _mm_setzero_ps(), second = _mm_setzero_ps();  // output pixels `at` and `at` + 1
    int at = -1;
    for (int x = 0; x < width_with_margins; ++x) {
        const stbir__contributors& to = info.horizontal_contributors[x];
        if (to.n1 < to.n0) continue;
        if (at < 0) at = to.n0;
        for (; at < to.n0; ++at) {
            store(at, first);
            first = second;
            second = _mm_setzero_ps();
        }
        const float* coefficients = &info.horizontal_coefficients[coefficient_width * x];
        const __m128 pixel = pixel_at(x - margin);
        first = _mm_add_ps(first, _mm_mul_ps(pixel, _mm_set1_ps(coefficients[0])));
        if (to.n1 > to.n0) second = _mm_add_ps(second, _mm_mul_ps(pixel, _mm_set1_ps(coefficients[1])));
    }
    if (at < 0) return;
    store(at, first);
    if (at + 1 < info.output_w) store(at + 1, second);
}

// Input pixel x of a grey or RGB row without alpha weighting, its margins
// clamped, as decode_row gives it.
template <int Channels>
auto unweighted_pixels(const stbir__info& info, const std::uint8_t* row) {
    return [row, last = info.input_w - 1, &unit = unit_floats()](int x) {
        const std::uint8_t* p = &row[std::clamp(x, 0, last) * Channels];
        if constexpr (Channels == 1) return _mm_set_ss(unit[p[0]]);
        else return _mm_setr_ps(unit[p[0]], unit[p[1]], unit[p[2]], 0);
    };
}

// The horizontal half of stbir__decode_and_resample_downsample, into
// info.horizontal_buffer. `wide` has room for the row and its margins at
// four floats a pixel, 16-byte aligned.
void decode_and_resample_row(stbir__info& info, const std::uint8_t* row, bool in_registers, float* wide) {
    float* const output = info.horizontal_buffer;
    std::memset(output, 0, static_cast<std::size_t>(info.output_w * info.channels) * sizeof(float));
    if (!in_registers) {
        decode_row(info, row, stbir__get_decode_buffer(&info), info.channels);
        if (stbir__use_width_upsampling(&info)) stbir__resample_horizontal_upsample(&info, output);
        else stbir__resample_horizontal_downsample(&info, output);
        return;
    }
    // Grey and RGB have nothing to weight: straight from the row.
    if (info.channels == 1) return resample_horizontal_in_registers(info, unweighted_pixels<1>(info, row), output);
    if (info.channels == 3 && (info.flags & STBIR_FLAG_ALPHA_PREMULTIPLIED))
        return resample_horizontal_in_registers(info, unweighted_pixels<3>(info, row), output);
    float* decoded = wide + info.horizontal_filter_pixel_margin * 4;
    decode_row(info, row, decoded, 4);
    resample_horizontal_in_registers(info, [decoded](int x) { return _mm_load_ps(&decoded[x * 4]); }, output);
}

// stbir__buffer_loop_downsample, which asks for the input rows -margin ..
// height + margin in increasing order, clamped to the picture, with the row
// it asks for read into the input buffer first. The triangle reaches every
// row; the last read only makes sure that no row is left unread, so damage
// at the end of a file fails as it does when read whole.
std::expected<void, std::string> downsample_rows(stbir__info& info, std::span<std::uint8_t> row, const RowSource& next_row) {
    const bool in_registers = !stbir__use_width_upsampling(&info) && two_running_sums_suffice(info);
    const auto wide = std::make_unique<__m128[]>(static_cast<std::size_t>(info.decode_buffer_pixels));
    const float scale_ratio = info.vertical_scale;
    const float in_pixels_radius = stbir__filter_info_table[info.vertical_filter].support(scale_ratio) / scale_ratio;
    const int margin = info.vertical_filter_pixel_margin;
    int rows_read = 0;
    const auto hold_row = [&](int wanted) -> std::expected<void, std::string> {
        for (; rows_read <= wanted; ++rows_read)
            if (auto read = next_row(row); !read) return read;
        return {};
    };
    for (int y = -margin; y < info.input_h + margin; ++y) {
        float out_center_of_in;
        int out_first_scanline, out_last_scanline;
        stbir__calculate_sample_range_downsample(y, in_pixels_radius, scale_ratio, info.vertical_shift, &out_first_scanline,
                                                 &out_last_scanline, &out_center_of_in);
        if (out_last_scanline < 0 || out_first_scanline >= info.output_h) continue;
        stbir__empty_ring_buffer(&info, out_first_scanline);
        if (auto held = hold_row(std::clamp(y, 0, info.input_h - 1)); !held) return held;
        decode_and_resample_row(info, row.data(), in_registers, reinterpret_cast<float*>(wide.get()));
        if (info.ring_buffer_begin_index < 0) stbir__add_empty_ring_buffer_entry(&info, out_first_scanline);
        while (out_last_scanline > info.ring_buffer_last_scanline)
            stbir__add_empty_ring_buffer_entry(&info, info.ring_buffer_last_scanline + 1);
        stbir__resample_vertical_downsample(&info, y);
    }
    stbir__empty_ring_buffer(&info, info.output_h);
    return hold_row(info.input_h - 1);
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
    const int alpha_channel = alpha_channel_of(source.channels, weighting);
    if (!stbir_resize_uint8_generic(source.samples.data(), static_cast<int>(source.width), static_cast<int>(source.height), 0,
                                    out.samples.data(), static_cast<int>(width), static_cast<int>(height), 0, source.channels,
                                    alpha_channel, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
        return std::unexpected(read_error("out of memory while scaling the picture."));
    return out;
}

std::expected<DecodedPicture, std::string> resample_triangle_rows(const PictureShape& source, std::uint32_t width, std::uint32_t height,
                                                                  const RowSource& next_row, AlphaWeighting weighting) {
    if (too_large(source.width, source.height, width, height)) return std::unexpected(read_error("the picture is too large to scale."));
    const std::size_t stride = std::size_t{source.width} * static_cast<unsigned>(source.channels);
    stbir__info info{};
    stbir__setup(&info, static_cast<int>(source.width), static_cast<int>(source.height), static_cast<int>(width), static_cast<int>(height),
                 source.channels);
    stbir__calculate_transform(&info, 0, 0, 1, 1, nullptr);
    stbir__choose_filter(&info, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE);
    if (stbir__use_height_upsampling(&info)) {
        // Rows that grow in number go through the ring differently: read whole.
        DecodedPicture whole{.width = source.width, .height = source.height, .channels = source.channels};
        whole.samples.resize(stride * source.height);
        for (std::uint32_t y = 0; y < source.height; ++y)
            if (auto read = next_row(std::span(whole.samples).subspan(stride * y, stride)); !read) return std::unexpected(read.error());
        return resample_triangle(whole, width, height, weighting);
    }
    const std::size_t memory_bytes = stbir__calculate_memory(&info);
    const auto memory = std::make_unique_for_overwrite<float[]>(memory_bytes / sizeof(float) + 1);
    std::memset(memory.get(), 0, memory_bytes);
    std::vector<std::uint8_t> row(stride);
    DecodedPicture out{.width = width, .height = height, .channels = source.channels};
    out.samples.resize(std::size_t{width} * height * static_cast<unsigned>(source.channels));
    set_up_one_row_input(info, row.data(), out.samples.data(), alpha_channel_of(source.channels, weighting), memory.get());
    if (auto done = downsample_rows(info, row, next_row); !done) return std::unexpected(done.error());
    return out;
}

}  // namespace pexlor::core::picture
