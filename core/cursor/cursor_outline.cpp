#include "core/cursor/cursor_outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/common/numeric.hpp"

namespace pexlor::core {

std::vector<std::uint8_t> outline_alphas(std::span<const std::uint8_t> mask, std::uint32_t side,
                                         std::uint32_t radius, std::uint8_t outline_alpha) {
    const std::size_t n = side;
    const std::int64_t reach = radius;
    const auto far = static_cast<std::uint32_t>(reach + 1);  // anything beyond the window

    // Pass 1: per row, the column distance to the nearest picture pixel, capped.
    std::vector<std::uint32_t> row_distance(n * n, far);
    for (std::size_t y = 0; y < n; ++y) {
        const std::uint8_t* m = mask.data() + y * n;
        std::uint32_t* d = row_distance.data() + y * n;
        std::uint32_t run = far;
        for (std::size_t x = 0; x < n; ++x) {
            run = m[x] != 0 ? 0 : std::min(run + 1, far);
            d[x] = run;
        }
        run = far;
        for (std::size_t x = n; x-- > 0;) {
            run = m[x] != 0 ? 0 : std::min(run + 1, far);
            d[x] = std::min(d[x], run);
        }
    }

    // Coverage by squared distance, so the square root is taken once per value.
    const std::int64_t limit = 2 * reach * reach;
    std::vector<double> coverage_of(static_cast<std::size_t>(limit) + 1);
    for (std::int64_t d2 = 0; d2 <= limit; ++d2)
        coverage_of[static_cast<std::size_t>(d2)] =
            std::clamp(static_cast<double>(reach + 1) - std::sqrt(static_cast<double>(d2)), 0.0, 1.0);

    // Pass 2: the nearest picture pixel over the rows of the window.
    std::vector<std::uint8_t> out(n * n, 0);
    const auto rows = static_cast<std::int64_t>(n);
    for (std::int64_t y = 0; y < rows; ++y) {
        const std::int64_t y0 = std::max<std::int64_t>(0, y - reach);
        const std::int64_t y1 = std::min<std::int64_t>(rows - 1, y + reach);
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * n + x;
            if (mask[at] == 255) continue;  // an opaque picture pixel hides the outline: alpha 0
            std::int64_t best = row_distance[at] == 0 ? 0 : std::numeric_limits<std::int64_t>::max();
            for (std::int64_t yy = y0; yy <= y1 && best != 0; ++yy) {
                const std::int64_t dx = row_distance[static_cast<std::size_t>(yy) * n + x];
                if (dx > reach) continue;
                const std::int64_t dy = yy - y;
                best = std::min(best, dx * dx + dy * dy);
            }
            if (best > limit) continue;
            const double coverage = coverage_of[static_cast<std::size_t>(best)];
            if (coverage <= 0.0) continue;
            const double alpha = coverage * (1.0 - mask[at] / 255.0) * outline_alpha;
            out[at] = static_cast<std::uint8_t>(std::clamp(round_to<int>(alpha), 0, 255));
        }
    }
    return out;
}

}  // namespace pexlor::core
