#pragma once
// The `cursor` section of the settings: the custom mouse pointer.
#include <string>

#include "core/store/extra_map.hpp"

namespace pexlor::core {

struct CursorSettings {
    bool enabled = false;
    bool autoSize = true;
    std::string source = "preset";
    std::string preset = "crosshair";
    std::string profileId;
    double size = 64.0;
    double hotspotX = 0.5;
    double hotspotY = 0.5;
    double opacity = 1.0;
    bool outline = true;
    std::string outlineColor = "#000000";
    ExtraMap extra;

    friend bool operator==(const CursorSettings&, const CursorSettings&) = default;
};

inline CursorSettings default_cursor_settings() { return {}; }

// source "preset"/"profile" and preset "dot"/"ring"/"pointer"/"crosshair"
// (trimmed, ASCII lower case); a "profile" source without a profileId falls
// back to "preset"; size, opacity and hotspots held to their setting_bounds
// rows (non-finite values take the defaults first); outlineColor trimmed and
// checked.
CursorSettings normalize_cursor_settings(CursorSettings cursor);

}  // namespace pexlor::core
