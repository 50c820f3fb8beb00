#pragma once
// Triangle-filter resampling of 8-bit samples.
#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

enum class AlphaWeighting {
    colour_by_alpha,  // transparent pixels do not darken the colour of their neighbours
    none,             // every channel filtered on its own, as the cursor images are
};

// Resamples to exactly width x height in the picture's own channel layout.
std::expected<DecodedPicture, std::string> resample_triangle(const DecodedPicture& source, std::uint32_t width, std::uint32_t height,
                                                             AlphaWeighting weighting = AlphaWeighting::colour_by_alpha);

// The bytes resample_triangle allocates for these sizes: its working buffers
// and the result. Saturates instead of wrapping.
std::uint64_t resample_bytes(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width, std::uint32_t height,
                             int channels);

}  // namespace pexlor::core::picture
