#pragma once
// Which pixels a drawing touched, for the raster and shape tests.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/raster/raster.hpp"

namespace pexlor::core::coverage {

using Pixels = std::vector<std::pair<int, int>>;

// Every pixel that is not transparent black, row by row.
inline Pixels covered(const Raster& r) {
    Pixels out;
    for (int y = 0; y < static_cast<int>(r.height); ++y)
        for (int x = 0; x < static_cast<int>(r.width); ++x)
            if (get_pixel(r, x, y) != 0) out.emplace_back(x, y);
    return out;
}

struct Box {
    int left, top, right, bottom;
    friend bool operator==(const Box&, const Box&) = default;
};

inline Box bounds(const Pixels& pixels) {
    Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& [x, y] : pixels)
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    return b;
}

}  // namespace pexlor::core::coverage
