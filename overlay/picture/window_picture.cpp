#include "overlay/picture/window_picture.hpp"

#include <algorithm>

namespace pexlor::overlay {

bool picture_size_allowed(std::uint64_t width, std::uint64_t height) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

void widen_extent(CrosshairPicture& picture, std::int64_t min_x, std::int64_t min_y, std::int64_t max_x,
                  std::int64_t max_y) {
    const auto clip = [](std::int64_t v, std::uint32_t size) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(v, 0, size));
    };
    const PixelBox added{clip(min_x, picture.width), clip(min_y, picture.height), clip(max_x, picture.width),
                         clip(max_y, picture.height)};
    if (added.empty()) return;
    for (std::uint64_t row = added.min_y; row <= added.max_y && row < picture.row_repeats.size(); ++row)
        picture.row_repeats[row] = 0;
    PixelBox& e = picture.extent;
    e = e.empty() ? added
                  : PixelBox{std::min(e.min_x, added.min_x), std::min(e.min_y, added.min_y),
                             std::max(e.max_x, added.max_x), std::max(e.max_y, added.max_y)};
}

}  // namespace pexlor::overlay
