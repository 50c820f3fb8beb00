/*
 * Renders ten shapes at three parameter sets each and lists the inputs beside the resulting pixels
 * as JSON. The text function dumps the array, the array function builds the cases, and
 * render_fixture draws each one on a raster of its own. As an entry carries all its inputs, a
 * reader can rebuild the case from it and render it again.
 */
#include "tools/shape_fixtures/shape_fixtures.hpp"

#include <stdexcept>

#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::tools {

std::string render_fixture(const ShapeFixture& fixture) {
    const auto colour = core::parse_hex_color(fixture.color);
    if (!colour) throw std::invalid_argument("not a colour: " + fixture.color);
    auto raster = core::create_raster(fixture.width, fixture.height);
    // A size that create_raster refuses throws as well, with its message, so no entry is written
    // without pixels.
    if (!raster) throw std::invalid_argument(raster.error());
    core::draw_shape(*raster, fixture.shape, *colour, fixture.params);
    return core::raster_to_base64(*raster);
}

nlohmann::json shape_fixtures_json() {
    const char* const shapes[] = {"cross", "tcross", "diagonal", "chevron", "ray3",
                                  "dots2", "dot",    "circle",   "square",  "predator"};
    // Opaque whole-pixel strokes; translucent fractional strokes without a gap
    // on an odd size; a figure running past the edges with a wide gap.
    const struct {
        std::uint32_t side;
        core::ShapeParams params;
        const char* color;
    } sets[] = {
        {24, {8, 1, 2}, "#ffffffff"},
        {31, {10, 2.5, 0}, "#ff8000a0"},
        {24, {12, 1.5, 5}, "#20c0ffe0"},
    };
    nlohmann::json out = nlohmann::json::array();
    // Shapes are the outer loop, so the three cross entries come first of 30. This order is part
    // of the file text, and changing it makes a committed file differ.
    for (const char* shape : shapes)
        for (const auto& set : sets) {
            const ShapeFixture fixture{shape, set.side, set.side, set.params, set.color};
            out.push_back({{"shape", fixture.shape},
                           {"width", fixture.width},
                           {"height", fixture.height},
                           {"size", fixture.params.size},
                           {"thickness", fixture.params.thickness},
                           {"gap", fixture.params.gap},
                           {"color", fixture.color},
                           {"pixels", render_fixture(fixture)}});
        }
    return out;
}

std::string shape_fixtures_text() { return shape_fixtures_json().dump(2) + "\n"; }

}  // namespace pexlor::tools
