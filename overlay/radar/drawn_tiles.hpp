#pragma once
// Which 16 x 16 tiles of a square picture a pass drew into, so that a picture
// kept from pass to pass is cleared and converted there only, not everywhere.
#include <cstdint>
#include <span>
#include <vector>

#include "core/raster/color.hpp"
#include "core/raster/raster_types.hpp"

namespace pexlor::overlay {

class DrawnTiles {
public:
    static constexpr int kShift = 4;

    DrawnTiles() = default;
    DrawnTiles(std::uint32_t width, std::uint32_t height);

    // Marks every tile the inclusive box meets; the parts outside the picture are ignored.
    void mark(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    // Marks columns [from, to] of row y.
    void mark_run(std::int64_t from, std::int64_t to, std::int64_t y) { mark(from, y, to, y); }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    bool marked(std::size_t column, std::size_t row) const { return marks_[row * columns_ + column] != 0; }
    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return rows_; }

private:
    std::uint32_t width_ = 0, height_ = 0;
    std::size_t columns_ = 0, rows_ = 0;
    std::vector<std::uint8_t> marks_;
};

// The pass's tiles of `picture` written into `bgra` (premultiplied at
// `opacity`) and cleared in `picture`; the tiles only `before` marks are
// cleared in `bgra`. With `picture` all zero outside `now` and `bgra` zero
// outside `before`, afterwards `picture` is all zero and `bgra` is the whole
// picture's conversion. Both are now's size.
void convert_drawn_tiles(core::Raster& picture, const DrawnTiles& now, const DrawnTiles& before, double opacity,
                         std::span<std::uint8_t> bgra);

// The same for the picture rows [top, top + band.height), drawn band by
// band: `band` holds their pixels; only those rows of their tiles change.
void convert_drawn_band(core::Raster& band, std::size_t top, const DrawnTiles& now, const DrawnTiles& before,
                        const core::PremultipliedBgraWriter& writer, std::span<std::uint8_t> bgra);

}  // namespace pexlor::overlay
