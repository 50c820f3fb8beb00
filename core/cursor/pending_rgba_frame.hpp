#pragma once
// Stand-in for the picture library's frame type until that branch is merged;
// removed then.
#include <cstdint>
#include <vector>

namespace pexlor::core {

struct RgbaFrame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t delay_ms = 0;
};

}  // namespace pexlor::core
