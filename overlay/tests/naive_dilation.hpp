/*
 * Grows the opaque part of an RGBA picture by a radius of t pixels, by brute force: a pixel with
 * zero alpha takes all four bytes of the nearest input pixel with alpha.
 */
#pragma once
// The thickness search done plainly, word for word as the rule reads: the
// reference the fast dilation must match, and the benchmark's baseline.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace pexlor::overlay {

inline std::vector<std::uint8_t> naive_dilate(const std::vector<std::uint8_t>& in, std::int64_t w, std::int64_t h,
                                              std::int64_t t) {
    std::vector<std::uint8_t> out(in.size(), 0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(y * w + x) * 4;
            if (in[i + 3] != 0) {
                std::copy_n(&in[i], 4, &out[i]);
                continue;
            }
            std::int64_t best = -1, best_d = 0;
            // Clamping the offsets to the picture keeps j in range at the borders.
            for (std::int64_t dy = std::max(-t, -y); dy <= std::min(t, h - 1 - y); ++dy)
                for (std::int64_t dx = std::max(-t, -x); dx <= std::min(t, w - 1 - x); ++dx) {
                    const std::int64_t d = dx * dx + dy * dy;
                    // The reach is a disc, not a square: with t = 1 a diagonal neighbour has d = 2
                    // and is skipped.
                    if (d > t * t) continue;
                    const auto j = static_cast<std::size_t>((y + dy) * w + x + dx) * 4;
                    if (in[j + 3] == 0) continue;
                    // Strictly less, so of equally near pixels the topmost, then leftmost, wins.
                    if (best < 0 || d < best_d) best = static_cast<std::int64_t>(j), best_d = d;
                }
            if (best >= 0) std::copy_n(&in[static_cast<std::size_t>(best)], 4, &out[i]);
        }
    return out;
}

}  // namespace pexlor::overlay
