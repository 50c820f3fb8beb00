/*
 * Fills a caller's premultiplied BGRA buffer from one of two sources: a composed RGBA picture,
 * whose pixels are converted here, or kept rows, whose stored bytes are copied as they are. Both
 * routes clamp the requested box to the row width and to the whole rows the buffer holds, then
 * write each row left to right as zeros, pixels, zeros. Nothing is kept between calls.
 */
#include "overlay/crosshair/window_pixels.hpp"

#include <algorithm>
#include <cstring>

#include "core/raster/color.hpp"

namespace pexlor::overlay {

void write_premultiplied(const CrosshairPicture& picture, const PixelBox& box, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    // A width of 0 makes row_bytes 0, so the divisor is raised to 1. A buffer shorter than the
    // picture limits the rows written.
    const std::size_t rows = std::min<std::size_t>(picture.height, bgra.size() / std::max<std::size_t>(row_bytes, 1));
    // Clamping x1 to at least x0 turns an inverted or outlying box into zero-length writes instead
    // of an underflowed size.
    const std::size_t x0 = std::min<std::size_t>(box.min_x, picture.width), x1 = std::clamp<std::size_t>(box.max_x, x0, picture.width);
    const PixelBox& e = picture.extent;
    // The extent's columns within the box; the rest of each row is zero.
    const std::size_t left = std::clamp<std::size_t>(e.min_x, x0, x1), right = std::clamp<std::size_t>(e.max_x, left, x1);
    for (std::size_t y = box.min_y; y < std::min<std::size_t>(box.max_y, rows); ++y) {
        std::uint8_t* out = bgra.data() + y * row_bytes;
        if (e.empty() || y < e.min_y || y >= e.max_y) {
            std::memset(out + x0 * 4, 0, (x1 - x0) * 4);
            continue;
        }
        // A scaled picture repeats its rows: one that repeats the row above,
        // written just before it, is copied from there.
        if (y > box.min_y && y > e.min_y && y < picture.row_repeats.size() && picture.row_repeats[y] != 0) {
            // On the box's first row the row above lies outside the box and may hold older bytes,
            // so that row is converted even if it is a repeat.
            std::memcpy(out + x0 * 4, out - row_bytes + x0 * 4, (x1 - x0) * 4);
            continue;
        }
        std::memset(out + x0 * 4, 0, (left - x0) * 4);
        core::to_premultiplied_bgra_into(std::span(picture.rgba).subspan(y * row_bytes + left * 4, (right - left) * 4), 1.0,
                                         std::span(out + left * 4, (right - left) * 4));
        std::memset(out + right * 4, 0, (x1 - right) * 4);
    }
}

namespace {

// Columns [x0, x1) of row `y`: the run's pixels there, zero elsewhere, the cleared box zero.
void write_row_part(const WindowRows& kept, std::size_t y, std::size_t x0, std::size_t x1, std::uint8_t* out) {
    const WindowRows::Row& row = kept.rows[y];
    // For a run at column 10 of 5 pixels and columns [12, 20), first is 12 and last 15: 12 bytes
    // are copied from 8 bytes into the run, and columns 15 to 19 are zeroed.
    const std::size_t first = std::clamp<std::size_t>(row.first, x0, x1);
    const std::size_t last = std::clamp<std::size_t>(row.first + row.count, first, x1);
    std::memset(out + x0 * 4, 0, (first - x0) * 4);
    // A run wholly outside the columns gives last == first; the test also keeps first - row.first
    // from underflowing when the run starts beyond x1.
    if (last > first) std::memcpy(out + first * 4, kept.pixels.data() + row.at + (first - row.first) * 4, (last - first) * 4);
    std::memset(out + last * 4, 0, (x1 - last) * 4);
    const PixelBox& c = kept.cleared;
    if (y < c.min_y || y >= c.max_y) return;
    // This must follow the copy, since the cleared box overrides run pixels already written.
    const std::size_t from = std::clamp<std::size_t>(c.min_x, x0, x1), to = std::clamp<std::size_t>(c.max_x, from, x1);
    std::memset(out + from * 4, 0, (to - from) * 4);
}

}  // namespace

void write_rows(const WindowRows& kept, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = kept.width * 4;
    const std::size_t rows = bgra.size() / std::max<std::size_t>(row_bytes, 1);
    write_rows_within(kept, {0, 0, kept.width, rows}, bgra);
    // Bytes after the last whole row belong to no row and are zeroed here; with a width of 0 that
    // is the entire buffer.
    std::memset(bgra.data() + rows * row_bytes, 0, bgra.size() - rows * row_bytes);
}

void write_rows_within(const WindowRows& kept, const PixelBox& box, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = kept.width * 4;
    const std::size_t rows = bgra.size() / std::max<std::size_t>(row_bytes, 1);
    const std::size_t x0 = std::min<std::size_t>(box.min_x, kept.width), x1 = std::clamp<std::size_t>(box.max_x, x0, kept.width);
    const std::size_t y1 = std::min<std::size_t>(box.max_y, rows);
    for (std::size_t y = box.min_y; y < y1; ++y) {
        std::uint8_t* out = bgra.data() + y * row_bytes;
        // The buffer may have more rows than were kept; those are zeroed, without applying the
        // cleared box.
        if (y < kept.rows.size())
            write_row_part(kept, y, x0, x1, out);
        else
            std::memset(out + x0 * 4, 0, (x1 - x0) * 4);
    }
}

}  // namespace pexlor::overlay
