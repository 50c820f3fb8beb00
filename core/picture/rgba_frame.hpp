#pragma once
// One decoded frame of a crosshair or pointer. The frame carries no size: the
// holder of a frame list does, and every frame of one list has the same size.
#include <cstdint>
#include <vector>

namespace pexlor::core {

struct RgbaFrame {
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, R G B A, top row first
    std::uint32_t delay_ms = 0;        // 0 for a still picture

    friend bool operator==(const RgbaFrame&, const RgbaFrame&) = default;
};

}  // namespace pexlor::core
