#pragma once
// The crosshair's thickness: every transparent pixel takes the nearest opaque
// pixel within a radius.
#include <cstdint>
#include <vector>

namespace pexlor::overlay {

// A new picture in which every transparent pixel takes the whole RGBA value
// of the nearest opaque pixel within distance t; among equally near ones the
// one in the topmost row, then the leftmost column (the order in which a scan
// of dy then dx from -t upwards meets them). Opaque pixels are kept.
// Its cost does not depend on t. The picture passes picture_size_allowed.
std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t t);

}  // namespace pexlor::overlay
