#pragma once
// The cursor outline as first described: every picture pixel raises the
// coverage of a square window around it. Slow; the yardstick that the fast
// outline is tested and measured against.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/common/numeric.hpp"

namespace pexlor::core::testing_support {

inline std::vector<std::uint8_t> window_outline(const std::vector<std::uint8_t>& mask, std::uint32_t side,
                                                std::uint32_t radius, std::uint8_t outline_alpha) {
    const int n = static_cast<int>(side), r = static_cast<int>(radius);
    std::vector<double> coverage(mask.size(), 0.0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (mask[static_cast<std::size_t>(y * n + x)] == 0) continue;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
                    const double cov = std::clamp((r + 1) - std::sqrt(static_cast<double>(dx * dx + dy * dy)), 0.0, 1.0);
                    double& c = coverage[static_cast<std::size_t>(ny * n + nx)];
                    c = std::max(c, cov);
                }
        }
    std::vector<std::uint8_t> out(mask.size(), 0);
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (coverage[i] > 0)
            out[i] = static_cast<std::uint8_t>(
                std::clamp(round_to<int>(coverage[i] * (1 - mask[i] / 255.0) * outline_alpha), 0, 255));
    return out;
}

}  // namespace pexlor::core::testing_support
