/*
 * Walks from a start pixel both ways along one row or column until it meets alpha 0 or the
 * picture's edge, and returns the middle of that run.
 */
#include "overlay/paint/paint.hpp"

namespace pexlor::overlay {

std::optional<double> scan_opaque_extent(const std::uint8_t* pixels, std::size_t length, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t line, std::uint32_t start,
                                         bool along_column) {
    const std::uint64_t limit = along_column ? height : width;
    auto alpha = [&](std::uint64_t index) {
        return along_column ? alpha_at(pixels, length, width, line, index) : alpha_at(pixels, length, width, index, line);
    };
    if (start >= limit || alpha(start) == 0) return std::nullopt;
    std::uint64_t lo = start;
    while (lo > 0 && alpha(lo - 1) != 0) --lo;
    std::uint64_t hi = start;
    while (hi < limit && alpha(hi) != 0) ++hi;
    // lo is the run's first pixel and hi one past its last: pixels 3 to 5 give (3 + 6) * 0.5 =
    // 4.5, the centre of pixel 4.
    return (static_cast<double>(lo) + static_cast<double>(hi)) * 0.5;
}

}  // namespace pexlor::overlay
