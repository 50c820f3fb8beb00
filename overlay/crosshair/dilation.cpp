// An exact squared-distance transform in two separable steps: per column the
// nearest opaque row, then per row the lower envelope of the parabolas those
// give (Felzenszwalb and Huttenlocher). Ties are broken inside the envelope:
// each parabola's height carries its candidate's row and column below the
// distance, so no two are ever equal and the envelope picks the pixel the
// plain scan would have found first.
#include "overlay/crosshair/dilation.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pexlor::overlay {

namespace {

constexpr std::int64_t kNone = -1;

// For one row: which opaque row each column offers, sweeping down the picture.
class ColumnCandidates {
public:
    // Rows fit 16 bits: a picture is at most 16384 pixels high.
    static constexpr std::uint16_t kNoRow = 0xFFFF;

    ColumnCandidates(const std::uint8_t* rgba, std::int64_t width, std::int64_t height)
        : width_(width), above_(static_cast<std::size_t>(width), kNone),
          below_(static_cast<std::size_t>(width * height)) {
        // Bottom up, row by row (a column walk would miss the cache on every pixel).
        for (std::int64_t y = height - 1; y >= 0; --y)
            for (std::int64_t x = 0; x < width; ++x) {
                const auto at = static_cast<std::size_t>(y * width + x);
                below_[at] = rgba[at * 4 + 3] != 0      ? static_cast<std::uint16_t>(y)
                             : y + 1 < height ? below_[at + static_cast<std::size_t>(width)]
                                              : kNoRow;
            }
    }

    // The nearest opaque row of column x seen from row y, the upper one on a
    // tie; kNone when the column has none. Rows are asked in order, down the picture.
    std::int64_t nearest(std::int64_t x, std::int64_t y) {
        const std::uint16_t down = below_[static_cast<std::size_t>(y * width_ + x)];
        auto& up = above_[static_cast<std::size_t>(x)];
        if (down == y) up = y;
        if (down == kNoRow) return up;
        if (up == kNone || down - y < y - up) return down;
        return up;
    }

private:
    std::int64_t width_;
    std::vector<std::int64_t> above_;   // last opaque row at or above the current one
    std::vector<std::uint16_t> below_;  // per pixel, the first opaque row at or below it
};

// Floor of a / b for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0) ? 1 : 0); }

}  // namespace

std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t t) {
    std::vector<std::uint8_t> out(rgba.size(), 0);
    const std::int64_t w = width, h = height;
    if (w == 0 || h == 0) return out;
    // Within the picture no distance reaches 2^15 pixels, so a larger radius finds nothing more.
    const std::int64_t radius = std::min<std::int64_t>(t, 1 << 16);
    const std::int64_t radius2 = radius * radius;
    // Parabola heights: distance² * m + row * w + column, with m = w * h above any row * w + column.
    const std::int64_t m = w * h;

    ColumnCandidates columns(rgba.data(), w, h);
    std::vector<std::int64_t> column(static_cast<std::size_t>(w)), height_of(static_cast<std::size_t>(w)),
        row_of(static_cast<std::size_t>(w)), starts(static_cast<std::size_t>(w));
    for (std::int64_t y = 0; y < h; ++y) {
        // Envelope entry k is the nearest candidate for columns starts[k] .. starts[k + 1] - 1.
        std::size_t count = 0;
        for (std::int64_t i = 0; i < w; ++i) {
            const std::int64_t row = columns.nearest(i, y);
            // A column whose nearest pixel is out of reach vertically reaches no pixel of this
            // row, and leaving it out never changes the winner where one is in reach.
            if (row == kNone || (row - y) * (row - y) > radius2) continue;
            const std::int64_t g = (row - y) * (row - y);
            const std::int64_t height_i = g * m + row * w + i;
            std::int64_t start = std::numeric_limits<std::int64_t>::min();
            while (count > 0) {
                // Parabola i is lower than the top entry v from the first column x with
                // m * (x - i)^2 + H_i < m * (x - v)^2 + H_v.
                const std::int64_t v = column[count - 1];
                const std::int64_t numerator = height_i - height_of[count - 1] + m * (i * i - v * v);
                start = floor_div(numerator, 2 * m * (i - v)) + 1;
                if (start > starts[count - 1]) break;
                --count;
                start = std::numeric_limits<std::int64_t>::min();
            }
            column[count] = i;
            height_of[count] = height_i;
            row_of[count] = row;
            starts[count] = start;
            ++count;
        }
        // Entry k wins columns starts[k] .. starts[k + 1] - 1, and reaches only those within the radius of its own.
        for (std::size_t k = 0; k < count; ++k) {
            const std::int64_t first = std::max({std::int64_t{0}, starts[k], column[k] - radius});
            const std::int64_t last = std::min({w - 1, k + 1 < count ? starts[k + 1] - 1 : w - 1, column[k] + radius});
            const std::int64_t dy = row_of[k] - y;
            const std::uint8_t* from = &rgba[static_cast<std::size_t>(row_of[k] * w + column[k]) * 4];
            for (std::int64_t x = first; x <= last; ++x) {
                const std::int64_t dx = x - column[k];
                if (dx * dx + dy * dy <= radius2) std::memcpy(&out[static_cast<std::size_t>(y * w + x) * 4], from, 4);
            }
        }
    }
    return out;
}

}  // namespace pexlor::overlay
