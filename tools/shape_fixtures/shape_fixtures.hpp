#pragma once
// The cases of the shared shape fixture and their rendering.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/raster/raster_types.hpp"
#include "core/raster/shapes.hpp"

namespace pexlor::tools {

struct ShapeFixture {
    std::string shape;
    std::uint32_t width = 0, height = 0;
    core::ShapeParams params;
    std::string color;  // "#rrggbbaa", as parse_hex_color reads it
};

// The shape drawn on a new raster, pixels as standard Base64; nullopt-free:
// a colour text that does not parse is a broken case and throws.
std::string render_fixture(const ShapeFixture& fixture);

// Every shape at three parameter sets, as the JSON array that is committed.
nlohmann::json shape_fixtures_json();

// The file text: the array above, pretty-printed, with a final line break.
std::string shape_fixtures_text();

}  // namespace pexlor::tools
