#pragma once
// The cases of the shared composition fixture: small pictures under a table
// of looks, composed by the overlay at scale 1 and read back on the
// picture's own grid, which is what the settings window's preview draws.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

struct CompositionPicture {
    std::string name;
    std::uint32_t width = 0, height = 0;
    std::string pixels;  // standard Base64 of width * height * 4 RGBA bytes
    // An animation's frames, Base64 like `pixels`, the first one `pixels`
    // itself; empty for a still picture.
    std::vector<std::string> animation;
};

// The settings that change the picture before scaling, as the settings hold them.
struct CompositionLook {
    double thickness = 0;
    std::optional<std::string> colorMask;
    bool outline = false;
    std::string outlineColor = "#000000";
    double gap = 0;
};

struct ComposedCrosshair {
    std::uint64_t width = 0, height = 0;
    double aim_x = 0, aim_y = 0;
    std::string pixels;  // standard Base64, width * height * 4 bytes
    // The window leaves out some of the art: it is sized around the art as
    // received, so thickness can grow the art past its edge.
    bool cropped = false;

    friend bool operator==(const ComposedCrosshair&, const ComposedCrosshair&) = default;
};

// The picture (frame 0 of an animation) under the look as the overlay shows
// it at scale 1 and full opacity, on the picture's grid (outline margin
// included): a pixel the window does not show is transparent zero. Throws on
// a broken case or when the window is not the picture's grid with at most
// its middle line doubled.
ComposedCrosshair compose_before_scaling(const CompositionPicture& picture, const CompositionLook& look);

nlohmann::json picture_to_json(const CompositionPicture& picture);
CompositionPicture picture_from_json(const nlohmann::json& entry);
nlohmann::json look_to_json(const CompositionLook& look);
CompositionLook look_from_json(const nlohmann::json& entry);
nlohmann::json composed_to_json(const ComposedCrosshair& composed);
ComposedCrosshair composed_from_json(const nlohmann::json& entry);

// {"pictures": [...], "compositions": [...]}: every picture under every look.
nlohmann::json composition_fixtures_json();

// The file text: the object above, pretty-printed, with a final line break.
std::string composition_fixtures_text();

}  // namespace pexlor::tools
