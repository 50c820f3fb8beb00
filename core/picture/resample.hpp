#pragma once
// Triangle-filter resampling of 8-bit samples.
#include <functional>
#include <span>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

enum class AlphaWeighting {
    colour_by_alpha,  // transparent pixels do not darken the colour of their neighbours
    none,             // every channel filtered on its own, as the cursor images are
};

// Resamples to exactly width x height in the picture's own channel layout.
std::expected<DecodedPicture, std::string> resample_triangle(const DecodedPicture& source, std::uint32_t width, std::uint32_t height,
                                                             AlphaWeighting weighting = AlphaWeighting::colour_by_alpha);

struct PictureShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;
};

// Fills its argument (width × channels samples) with the next row of the
// source, top to bottom; an error text ends the resampling with that text.
using RowSource = std::function<std::expected<void, std::string>(std::span<std::uint8_t> row)>;

// resample_triangle's very bytes from a source handed over one row at a
// time, which is never held whole: it needs only a row's memory. Every row
// is read, also those the filter does not reach.
std::expected<DecodedPicture, std::string> resample_triangle_rows(const PictureShape& source, std::uint32_t width, std::uint32_t height,
                                                                  const RowSource& next_row,
                                                                  AlphaWeighting weighting = AlphaWeighting::colour_by_alpha);

// The bytes resample_triangle allocates for these sizes: its working buffers
// and the result. Saturates instead of wrapping.
std::uint64_t resample_bytes(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width, std::uint32_t height,
                             int channels);

}  // namespace pexlor::core::picture
