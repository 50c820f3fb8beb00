#pragma once
// One decoded crosshair picture with its delay. Stands in for the picture
// library's frame type until that library lands; then this becomes an alias.
#include <cstdint>
#include <vector>

namespace pexlor::overlay {

struct RgbaFrame {
    std::vector<std::uint8_t> pixels;  // RGBA, straight alpha
    std::uint32_t delay_ms = 0;

    friend bool operator==(const RgbaFrame&, const RgbaFrame&) = default;
};

}  // namespace pexlor::overlay
