#include <algorithm>
#include <cmath>

#include "core/common/white_space.hpp"
#include "core/raster/color.hpp"
#include "core/store/cursor_settings.hpp"

namespace pexlor::core {

namespace {

std::string trimmed_ascii_lower(std::string_view text) {
    std::string out(trim_white_space(text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

double finite_clamped(double value, double fallback, double low, double high) {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

CursorSettings normalize_cursor_settings(CursorSettings cursor) {
    cursor.source = trimmed_ascii_lower(cursor.source);
    cursor.preset = trimmed_ascii_lower(cursor.preset);
    if (cursor.source != "preset" && cursor.source != "profile") cursor.source = "preset";
    if (cursor.preset != "dot" && cursor.preset != "ring" && cursor.preset != "pointer" && cursor.preset != "crosshair")
        cursor.preset = "crosshair";
    cursor.profileId = std::string(trim_white_space(cursor.profileId));
    if (cursor.source == "profile" && cursor.profileId.empty()) cursor.source = "preset";
    cursor.size = finite_clamped(cursor.size, 64.0, 32.0, 256.0);
    cursor.opacity = finite_clamped(cursor.opacity, 1.0, 0.2, 1.0);
    cursor.hotspotX = finite_clamped(cursor.hotspotX, 0.5, 0.0, 1.0);
    cursor.hotspotY = finite_clamped(cursor.hotspotY, 0.5, 0.0, 1.0);
    cursor.outlineColor = std::string(trim_white_space(cursor.outlineColor));
    if (!parse_hex_color(cursor.outlineColor)) cursor.outlineColor = "#000000";
    return cursor;
}

}  // namespace pexlor::core
