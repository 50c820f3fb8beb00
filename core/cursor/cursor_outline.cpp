#include "core/cursor/cursor_outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/common/numeric.hpp"

namespace pexlor::core {

// Distances are kept in 16 bits and capped at reach + 1 ("beyond the window"),
// which holds for every radius a cursor uses (at most 8).
OutlinePainter::OutlinePainter(std::uint32_t side, std::uint32_t radius, std::uint8_t outline_alpha)
    : side_(side),
      reach_(static_cast<std::uint16_t>(std::min<std::uint32_t>(radius, std::numeric_limits<std::uint16_t>::max() - 1))),
      outline_alpha_(outline_alpha),
      row_distance_(std::size_t{side} * side),
      column_distance_(std::size_t{side} * side),
      alphas_(std::size_t{side} * side) {
    // The largest squared distance inside the window is 2 * reach^2; its
    // coverage is taken from this table, so each square root is taken once.
    const std::int64_t reach = reach_;
    coverage_by_squared_distance_.resize(static_cast<std::size_t>(2 * reach * reach) + 1);
    for (std::size_t d2 = 0; d2 < coverage_by_squared_distance_.size(); ++d2)
        coverage_by_squared_distance_[d2] =
            std::clamp(static_cast<double>(reach + 1) - std::sqrt(static_cast<double>(d2)), 0.0, 1.0);
}

std::span<const std::uint8_t> OutlinePainter::paint(std::span<const std::uint8_t> mask) {
    const std::size_t n = side_;
    const std::uint16_t reach = reach_;
    const auto far = static_cast<std::uint16_t>(reach + 1);
    auto step = [far](std::uint16_t d) { return static_cast<std::uint16_t>(std::min<int>(d + 1, far)); };

    // Pass 1: per row, the column distance to the nearest picture pixel.
    for (std::size_t y = 0; y < n; ++y) {
        const std::uint8_t* m = mask.data() + y * n;
        std::uint16_t* d = row_distance_.data() + y * n;
        std::uint16_t run = far;
        for (std::size_t x = 0; x < n; ++x) d[x] = run = m[x] != 0 ? 0 : step(run);
        run = far;
        for (std::size_t x = n; x-- > 0;) {
            run = m[x] != 0 ? 0 : step(run);
            d[x] = std::min(d[x], run);
        }
    }

    // Pass 2: per column, the row distance to the nearest row holding a
    // picture pixel within reach; swept a whole row at a time for the cache.
    for (std::size_t y = 0; y < n; ++y) {
        const std::uint16_t* d = row_distance_.data() + y * n;
        std::uint16_t* c = column_distance_.data() + y * n;
        const std::uint16_t* above = y > 0 ? c - n : nullptr;
        for (std::size_t x = 0; x < n; ++x) c[x] = d[x] <= reach ? 0 : (above ? step(above[x]) : far);
    }
    for (std::size_t y = n - 1; n > 0 && y-- > 0;) {
        std::uint16_t* c = column_distance_.data() + y * n;
        const std::uint16_t* below = c + n;
        for (std::size_t x = 0; x < n; ++x) c[x] = std::min(c[x], step(below[x]));
    }

    // Pass 3: the nearest picture pixel, searching the window's rows nearest
    // first and stopping once no farther row can come closer.
    const auto rows = static_cast<std::int64_t>(n);
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * n + x;
            alphas_[at] = 0;
            // Nothing within reach, or an opaque picture pixel that hides the outline.
            if (column_distance_[at] > reach || mask[at] == 255) continue;
            std::int64_t best = std::numeric_limits<std::int64_t>::max();
            for (std::int64_t dy = column_distance_[at]; dy <= reach && dy * dy < best; ++dy)
                for (const std::int64_t yy : {y - dy, y + dy}) {
                    if (yy < 0 || yy >= rows) continue;
                    const std::int64_t dx = row_distance_[static_cast<std::size_t>(yy) * n + x];
                    if (dx <= reach) best = std::min(best, dx * dx + dy * dy);
                }
            const double coverage = coverage_by_squared_distance_[static_cast<std::size_t>(best)];
            if (coverage <= 0.0) continue;
            const double alpha = coverage * (1.0 - mask[at] / 255.0) * outline_alpha_;
            alphas_[at] = static_cast<std::uint8_t>(std::clamp(round_to<int>(alpha), 0, 255));
        }
    return alphas_;
}

}  // namespace pexlor::core
