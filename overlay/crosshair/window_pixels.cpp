#include "overlay/crosshair/window_pixels.hpp"

#include <algorithm>
#include <cstring>

#include "core/raster/color.hpp"

namespace pexlor::overlay {

void write_premultiplied(const CrosshairPicture& picture, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    const PixelBox& e = picture.extent;
    const std::size_t rows = std::min<std::size_t>(picture.height, bgra.size() / std::max<std::size_t>(row_bytes, 1));
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* out = bgra.data() + y * row_bytes;
        if (e.empty() || y < e.min_y || y >= e.max_y) {
            std::memset(out, 0, row_bytes);
            continue;
        }
        const std::size_t left = e.min_x * 4, right = e.max_x * 4;
        if (y > e.min_y && y < picture.row_repeats.size() && picture.row_repeats[y] != 0) {
            std::memcpy(out, out - row_bytes, row_bytes);
            continue;
        }
        std::memset(out, 0, left);
        core::to_premultiplied_bgra_into(std::span(picture.rgba).subspan(y * row_bytes + left, right - left), 1.0,
                                         std::span(out + left, right - left));
        std::memset(out + right, 0, row_bytes - right);
    }
}

void write_rows(const WindowRows& kept, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = kept.width * 4;
    const std::size_t rows = std::min<std::size_t>(kept.rows.size(), bgra.size() / std::max<std::size_t>(row_bytes, 1));
    const PixelBox& c = kept.cleared;
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* out = bgra.data() + y * row_bytes;
        const WindowRows::Row& row = kept.rows[y];
        if (row.count == 0) {
            std::memset(out, 0, row_bytes);
        } else {
            std::memset(out, 0, row.first * 4);
            std::memcpy(out + row.first * 4, kept.pixels.data() + row.at, row.count * 4);
            std::memset(out + (row.first + row.count) * 4, 0, row_bytes - (row.first + row.count) * 4);
        }
        if (y >= c.min_y && y < c.max_y) std::memset(out + c.min_x * 4, 0, (c.max_x - c.min_x) * 4);
    }
    std::memset(bgra.data() + rows * row_bytes, 0, bgra.size() - rows * row_bytes);
}

}  // namespace pexlor::overlay
