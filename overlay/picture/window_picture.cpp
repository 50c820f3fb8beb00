/*
 * Tests both sides before the area, so the product stays far from overflow.
 */
#include "overlay/picture/window_picture.hpp"

namespace pexlor::overlay {

bool picture_size_allowed(std::uint64_t width, std::uint64_t height) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

}  // namespace pexlor::overlay
