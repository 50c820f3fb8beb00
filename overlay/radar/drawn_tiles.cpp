/*
 * Keeps one mark byte per tile and compares two sets of marks to update a kept output picture in
 * place. Both convert functions cut their rows at tile borders and hand each piece to
 * convert_tile_row, which converts drawn tiles, zeroes stale ones and leaves the others untouched.
 * A row's marks must be complete before it is converted, as later ones are not looked at.
 */
#include "overlay/radar/drawn_tiles.hpp"

#include <algorithm>
#include <cstring>

namespace pexlor::overlay {

// Sizes round up so a partial tile at the edge gets a mark: width 100 gives (100 + 15) >> 4 = 7
// columns.
DrawnTiles::DrawnTiles(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), columns_((std::size_t{width} + (1u << kShift) - 1) >> kShift),
      rows_((std::size_t{height} + (1u << kShift) - 1) >> kShift), marks_(columns_ * rows_, 0) {}

void DrawnTiles::mark(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, std::int64_t{width_} - 1);
    y1 = std::min<std::int64_t>(y1, std::int64_t{height_} - 1);
    if (x0 > x1 || y0 > y1) return;
    // Columns 10 to 35 touch tiles 0 to 2, so three bytes are set in each tile row.
    for (std::int64_t row = y0 >> kShift; row <= y1 >> kShift; ++row)
        std::memset(&marks_[static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(x0 >> kShift)], 1,
                    static_cast<std::size_t>((x1 >> kShift) - (x0 >> kShift) + 1));
}

namespace {

// Picture rows [y0, y1) of one row of tiles; `rows` points at row y0.
void convert_tile_row(std::uint8_t* rows, std::size_t row_bytes, std::size_t tile_row, std::size_t y0, std::size_t y1,
                      const DrawnTiles& now, const DrawnTiles& before, const core::PremultipliedBgraWriter& writer,
                      std::span<std::uint8_t> bgra) {
    // Marks of another grid size would be indexed wrongly, so they are ignored and nothing counts
    // as stale; bgra must then already be zero outside the drawn tiles.
    const bool same_grid = before.columns() == now.columns() && before.rows() == now.rows();
    constexpr std::size_t kTile = std::size_t{1} << DrawnTiles::kShift;
    // Runs of tiles to convert, or only to clear, along this band.
    std::size_t column = 0;
    while (column < now.columns()) {
        const bool drawn = now.marked(column, tile_row);
        const bool stale = !drawn && same_grid && before.marked(column, tile_row);
        std::size_t end = column + 1;
        // For drawn tiles the earlier marks do not matter. With now 1 1 0 0 and before 0 1 1 0,
        // the runs are two tiles converted, one cleared and one skipped.
        while (end < now.columns() && now.marked(end, tile_row) == drawn &&
               (drawn || (same_grid && before.marked(end, tile_row)) == stale))
            ++end;
        if (drawn || stale) {
            // The last tile may stick out: at width 100 it would end at byte 448 and is cut to
            // 400, or it would spill into the next row.
            const std::size_t left = column * kTile * 4, right = std::min(end * kTile * 4, row_bytes);
            for (std::size_t y = y0; y < y1; ++y) {
                std::uint8_t* out = bgra.data() + y * row_bytes + left;
                if (drawn) {
                    std::uint8_t* in = rows + (y - y0) * row_bytes + left;
                    writer.write(std::span<const std::uint8_t>(in, right - left), std::span(out, right - left));
                    // Cleared only after the writer has read it, leaving the picture blank for the
                    // next pass.
                    std::memset(in, 0, right - left);
                } else {
                    std::memset(out, 0, right - left);
                }
            }
        }
        column = end;
    }
}

}  // namespace

void convert_drawn_tiles(core::Raster& picture, const DrawnTiles& now, const DrawnTiles& before, double opacity,
                         std::span<std::uint8_t> bgra) {
    const core::PremultipliedBgraWriter writer(opacity);
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    for (std::size_t tile_row = 0; tile_row < now.rows(); ++tile_row) {
        const std::size_t y0 = tile_row << DrawnTiles::kShift;
        convert_tile_row(picture.pixels.data() + y0 * row_bytes, row_bytes, tile_row, y0,
                         std::min<std::size_t>(y0 + (std::size_t{1} << DrawnTiles::kShift), picture.height), now, before, writer, bgra);
    }
}

void convert_drawn_band(core::Raster& band, std::size_t top, const DrawnTiles& now, const DrawnTiles& before,
                        const core::PremultipliedBgraWriter& writer, std::span<std::uint8_t> bgra) {
    const std::size_t row_bytes = std::size_t{band.width} * 4, end = top + band.height;
    // A band may begin and end inside a row of tiles.
    for (std::size_t y0 = top; y0 < end;) {
        const std::size_t tile_row = y0 >> DrawnTiles::kShift;
        // A band of 20 rows from row 8 is split into rows 8 to 15 and 16 to 27; the next band
        // carries on in the same tile row.
        const std::size_t y1 = std::min(end, (tile_row + 1) << DrawnTiles::kShift);
        convert_tile_row(band.pixels.data() + (y0 - top) * row_bytes, row_bytes, tile_row, y0, y1, now, before, writer, bgra);
        y0 = y1;
    }
}

}  // namespace pexlor::overlay
