#pragma once
// The size decode_image_512 scales a large picture down to.
#include <cstdint>

namespace pexlor::core {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

inline constexpr std::uint32_t kMaxUnscaledSide = 512;

// Unchanged when the longer side is at most 512. Otherwise the picture is
// fitted, aspect kept, into the box its longer side scaled to 512 makes, so
// the result can fall a pixel or two short of the box (513 x 300 -> 511 x 299).
PictureSize fit_within_512(std::uint32_t width, std::uint32_t height);

}  // namespace pexlor::core
