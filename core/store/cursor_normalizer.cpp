/*
 * Brings a cursor section into a known range of values: unrecognised names become defaults,
 * numbers are made finite and clamped, and texts are trimmed. It works on its own copy of the
 * record, and the order of steps matters where one check reads what an earlier one cleaned.
 */
#include <cmath>

#include "core/common/white_space.hpp"
#include "core/raster/color.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/setting_bounds.hpp"

namespace pexlor::core {

namespace {

std::string trimmed_ascii_lower(std::string_view text) {
    std::string out(trim_white_space(text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The finite test has to come before the clamp, since NaN compares false with both bounds. An
// infinity also becomes the fallback, not the nearest bound.
double finite_clamped(double value, double fallback, const SettingBounds& bounds) {
    return clamp_to_bounds(std::isfinite(value) ? value : fallback, bounds);
}

}  // namespace

CursorSettings normalize_cursor_settings(CursorSettings cursor) {
    cursor.source = trimmed_ascii_lower(cursor.source);
    cursor.preset = trimmed_ascii_lower(cursor.preset);
    if (cursor.source != "preset" && cursor.source != "profile") cursor.source = "preset";
    if (cursor.preset != "dot" && cursor.preset != "ring" && cursor.preset != "pointer" && cursor.preset != "crosshair")
        cursor.preset = "crosshair";
    cursor.profileId = std::string(trim_white_space(cursor.profileId));
    // Relies on both texts being trimmed already: " Profile " with a profileId of two spaces ends
    // up as "preset".
    if (cursor.source == "profile" && cursor.profileId.empty()) cursor.source = "preset";
    cursor.size = finite_clamped(cursor.size, 64.0, setting_bounds_of("cursor.size"));
    cursor.opacity = finite_clamped(cursor.opacity, 1.0, setting_bounds_of("cursor.opacity"));
    cursor.hotspotX = finite_clamped(cursor.hotspotX, 0.5, setting_bounds_of("cursor.hotspotX"));
    cursor.hotspotY = finite_clamped(cursor.hotspotY, 0.5, setting_bounds_of("cursor.hotspotY"));
    cursor.outlineColor = std::string(trim_white_space(cursor.outlineColor));
    if (!parse_hex_color(cursor.outlineColor)) cursor.outlineColor = "#000000";
    return cursor;
}

}  // namespace pexlor::core
