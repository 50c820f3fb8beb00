#pragma once
// Picture files (PNG, JPEG, WebP, BMP; the format taken from the content) to
// 8-bit RGBA. GIF files go through decode_gif instead.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/raster/raster_types.hpp"

namespace pexlor::core {

// Any size (within a 512 MiB decoding budget); a picture whose longer side
// exceeds 512 is scaled down with a triangle filter to fit.
std::expected<Raster, std::string> decode_image_512(std::span<const std::uint8_t> bytes);

// At most 512 x 512 and a 64 MiB decoding budget; never scaled. For pictures
// that come inside share codes.
std::expected<Raster, std::string> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::core
