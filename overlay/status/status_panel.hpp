#pragma once
// The status card in a corner of the work area: chips for four features and
// live figures, as one row per item or as one compact line.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/raster/raster_types.hpp"
#include "overlay/text/font_face.hpp"
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay {

namespace status_colour {
inline constexpr core::RgbaColor label = 0xFFEBE3DD;
inline constexpr core::RgbaColor profile = 0xFFAEA098;
inline constexpr core::RgbaColor separator = 0xFF564942;
inline constexpr core::RgbaColor green = 0xFFBCE55E;
inline constexpr core::RgbaColor amber = 0xFF4CC2F5;
inline constexpr core::RgbaColor red = 0xFF6B6BFF;
inline constexpr core::RgbaColor grey = 0xFF94867E;
inline constexpr core::RgbaColor off_text = 0xFFA1938B;
inline constexpr core::RgbaColor off_dot = 0xFF70645D;
inline constexpr core::RgbaColor border = 0xDC62544C;
inline constexpr core::RgbaColor fill = 0xFF120E0C;
}  // namespace status_colour

inline constexpr std::string_view kAbsentMark = "\u2014";
inline constexpr std::string_view kNoStatuses = "No statuses enabled";

struct StatusSizes {
    double scale = 1;
    double px = 0;           // text pixel size
    double line_height = 0;
    std::int32_t row = 0;    // R
    double padding = 0;      // P
    double radius = 0;       // C
    double row_gap = 0;      // G
    double profile_gap = 0;  // Q
    double dot_radius = 0;   // r
    double dot_size = 0;     // D
    double margin = 0;       // M
};

struct StatusChip {
    std::string label;
    bool on = false;
};

struct StatusRow {
    std::string label;
    std::string value;
    core::RgbaColor colour = 0;
    std::string widest;  // the widest value the row can show
};

struct StatusSegment {
    std::string text;
    core::RgbaColor colour = 0;
};

struct StatusLayout {
    StatusSizes sizes;
    std::optional<std::string> profile;
    std::vector<StatusChip> chips;
    std::vector<StatusRow> rows;
    std::vector<StatusSegment> segments;  // the compact line
    bool compact = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

StatusSizes status_sizes(double text_size, std::uint32_t dpi, const FontFace* font);
StatusLayout layout_status_panel(const StatusPanelSettings& settings, std::uint32_t dpi, const FontFace* font);
// Top-left of the card in its corner, kept inside the work area where it fits.
std::pair<std::int32_t, std::int32_t> place_status_panel(const StatusLayout& layout, std::uint8_t corner,
                                                         WorkArea area);
core::Raster draw_status_panel(const StatusLayout& layout, const FontFace* font);

// The overlay thread's step for a dirty panel: hides it, or lays it out,
// draws and presents it. The error of a failed presentation, which leaves
// the window as it was: the panel is due again.
std::expected<void, std::string> present_status_panel(LayeredWindowPort& window, const StatusPanelSettings& settings, WorkArea area,
                          std::uint32_t dpi, const FontFace* font);

}  // namespace pexlor::overlay
