#pragma once
// Triangle-filter resampling of 8-bit samples.
#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

// Resamples to exactly width x height in the picture's own channel layout.
// Colour is weighted by alpha, so transparent pixels do not darken edges.
std::expected<DecodedPicture, std::string> resample_triangle(const DecodedPicture& source, std::uint32_t width, std::uint32_t height);

}  // namespace pexlor::core::picture
