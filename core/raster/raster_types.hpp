#pragma once
// The one in-memory picture of the program: 8-bit RGBA, straight alpha.
#include <cstdint>
#include <vector>

namespace pexlor::core {

// Invariant: pixels.size() == width * height * 4; row-major, top row first,
// each pixel R, G, B, A.
struct Raster {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Raster&, const Raster&) = default;
};

// R in bits 0-7, G 8-15, B 16-23, A 24-31: in memory the bytes read R, G, B, A
// like a raster pixel. Alpha is straight.
using RgbaColor = std::uint32_t;

}  // namespace pexlor::core
