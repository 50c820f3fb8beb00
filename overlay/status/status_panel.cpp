/*
 * Turns the status settings into a picture and hands it to the window. present_status_panel is the
 * way through: layout_status_panel gathers the texts and computes the size, place_status_panel
 * finds the corner, and draw_status_panel paints. The layout and the drawing share no measurements
 * except the StatusSizes in StatusLayout, so both repeat the same spacing sums, and a change to
 * one of them needs the same change in the other. The compact form takes its own branch in both
 * and works from the segments instead of the chips and rows.
 */
#include "overlay/status/status_panel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"
#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/store/setting_bounds.hpp"
#include "core/store/status_settings.hpp"
#include "overlay/picture/window_picture.hpp"
#include "overlay/paint/paint.hpp"
#include "overlay/text/text.hpp"

namespace pexlor::overlay {
namespace {

// Rounded half away from zero, never "-0".
std::string whole(double value) {
    const double rounded = std::round(value);
    // Since -0.0 equals 0.0, the literal replaces it: -0.4 rounds to -0.0 and prints as "0".
    return fmt::format("{:.0f}", rounded == 0.0 ? 0.0 : rounded);
}

// Right-aligned in `width` characters, counted as Unicode scalars.
std::string pad_left(std::string text, std::size_t width) {
    // Counting bytes would be wrong for the absent mark, which takes three bytes in UTF-8 but one
    // place: padded to 3 it must get two spaces.
    const std::size_t count = core::count_scalars(text);
    return count >= width ? text : std::string(width - count, ' ') + text;
}

std::optional<std::string> profile_text(const StatusPanelSettings& settings) {
    // An empty result drops the whole heading, with its separator line, from the card. A name made
    // of white space alone counts as no name.
    if (!settings.showProfile || !settings.profileName) return std::nullopt;
    const std::string_view trimmed = core::trim_white_space(*settings.profileName);
    if (trimmed.empty()) return std::nullopt;
    // The cut falls between whole characters, and the dots come on top of the limit, so a
    // shortened name is three characters longer than it.
    std::string text{core::first_scalars(trimmed, core::status_profile_characters)};
    if (core::count_scalars(trimmed) > core::status_profile_characters) text += "...";
    return text;
}

std::vector<StatusChip> status_chips(const StatusPanelSettings& s) {
    std::vector<StatusChip> chips;
    if (s.showAppearance) chips.push_back({"Appearance", s.crosshairOn});
    if (s.showMagnifier) chips.push_back({"Magnifier", s.magnifierOn});
    if (s.showRadar) chips.push_back({"Radar", s.radarOn});
    if (s.showCursor) chips.push_back({"Cursor", s.cursorOn});
    return chips;
}

enum class RowKind { fps, connection, ping, loss };

// Keeps the kind and whether a value was measured beside the shown texts, so that a unit is added
// to a number but not to the absent mark.
struct Row {
    RowKind kind;
    StatusRow shown;
    bool measured = false;
};

// Each row starts out grey with the absent mark and is replaced once a value exists. The last text
// of a row is not shown: it reserves width, so the card does not resize as the figures change.
std::vector<Row> status_rows(const StatusPanelSettings& s) {
    using namespace status_colour;
    const std::string absent{kAbsentMark};
    std::vector<Row> rows;
    if (s.showFps) {
        Row row{RowKind::fps, {"FPS", absent, grey, "1000"}};
        if (s.fps) row = {RowKind::fps, {"FPS", whole(*s.fps), green, "1000"}, true};
        rows.push_back(row);
    }
    if (s.showConnection) {
        Row row{RowKind::connection, {"Connection", absent, grey, "Offline"}};
        if (s.network)
            row = {RowKind::connection,
                   {"Connection", s.network->online ? "Online" : "Offline", s.network->online ? green : red, "Offline"},
                   true};
        rows.push_back(row);
    }
    if (s.showPing) {
        Row row{RowKind::ping, {"Ping", absent, grey, "1000 ms"}};
        // The network figures can be there without a ping, for example while offline, so both
        // levels are tested.
        if (s.network && s.network->pingMs) {
            // A ping of 59.6 therefore reads 60 in green, while 60.0 is amber and 120 is red.
            const float ping = *s.network->pingMs;
            // The colour follows the measured value, the text its rounding.
            row = {RowKind::ping, {"Ping", whole(ping), ping < 60 ? green : ping < 120 ? amber : red, "1000 ms"}, true};
        }
        rows.push_back(row);
    }
    if (s.showLoss) {
        Row row{RowKind::loss, {"Loss", absent, grey, "100%"}};
        if (s.network && s.network->lossPct) {
            // Loss is coloured before rounding as well: 0.3 reads "0%" in amber, 3 is still amber,
            // and anything above 3 is red.
            const float loss = *s.network->lossPct;
            row = {RowKind::loss, {"Loss", whole(loss), loss <= 0 ? green : loss > 3 ? red : amber, "100%"}, true};
        }
        rows.push_back(row);
    }
    return rows;
}

// The card shows ping and loss with their units; the compact line pads the number first.
std::string card_value(const Row& row) {
    if (!row.measured) return row.shown.value;
    if (row.kind == RowKind::ping) return row.shown.value + " ms";
    if (row.kind == RowKind::loss) return row.shown.value + "%";
    return row.shown.value;
}

// Pads so that the line keeps its number of characters while values change. A ping of 12 becomes "
// 12 ms", six characters, and the absent mark is padded to the same six. A longer number, such as
// 1000, is not cut and makes the line grow.
std::string compact_value(const Row& row) {
    switch (row.kind) {
        case RowKind::fps: return pad_left(row.shown.value, 3);
        case RowKind::ping: return row.measured ? pad_left(row.shown.value, 3) + " ms" : pad_left(row.shown.value, 6);
        case RowKind::loss: return row.measured ? pad_left(row.shown.value, 3) + "%" : pad_left(row.shown.value, 4);
        case RowKind::connection: break;
    }
    return row.shown.value;
}

std::vector<StatusSegment> compact_segments(const std::optional<std::string>& profile,
                                            const std::vector<StatusChip>& chips, const std::vector<Row>& rows) {
    using namespace status_colour;
    std::vector<StatusSegment> segments;
    // The colour needs its full name here because the parameter called profile hides it.
    if (profile) segments.push_back({*profile, status_colour::profile});
    // Puts the bar before an item and not after it, so the line neither begins nor ends with one.
    auto separate = [&] {
        if (!segments.empty()) segments.push_back({"  |  ", separator});
    };
    for (const auto& chip : chips) {
        separate();
        segments.push_back({chip.label + " ", label});
        segments.push_back({chip.on ? "ON" : "OFF", chip.on ? green : off_text});
    }
    for (const auto& row : rows) {
        separate();
        segments.push_back({row.shown.label + " ", label});
        segments.push_back({compact_value(row), row.shown.colour});
    }
    if (segments.empty()) segments.push_back({std::string(kNoStatuses), grey});
    return segments;
}

// The clamp comes before the cast because converting a double outside the target's range is
// undefined. Heights go through here too.
std::uint32_t ceil_width(double width) {
    return static_cast<std::uint32_t>(std::clamp(std::ceil(width), 0.0, static_cast<double>(kMaxPictureSide)));
}

}  // namespace

StatusSizes status_sizes(double text_size, std::uint32_t dpi, const FontFace* font) {
    StatusSizes z;
    // A DPI below 96, zero included, counts as 96, and the scale ends at 4. At 144 DPI it is 1.5,
    // which makes the padding 18 and the margin 24.
    z.scale = std::clamp(static_cast<double>(std::max<std::uint32_t>(dpi, 96)) / 96.0, 1.0, 4.0);
    const double s = z.scale;
    z.px = core::clamp_to_bounds(text_size, core::setting_bounds_of("status.textSize")) * s;
    if (font != nullptr) {
        const auto metrics = font->line_metrics();
        // The descent is subtracted because it is negative below the baseline. With ascent 800,
        // descent -200, gap 90 and 1000 units per em, 20 px text gets a line of 21.8 px.
        const double scaled =
            metrics ? (metrics->ascent - metrics->descent + metrics->line_gap) * z.px / font->units_per_em() : 0.0;
        z.line_height = std::max(scaled, z.px);
    } else {
        z.line_height = 1.25 * z.px;
    }
    // Whole pixels keep the rows evenly spaced: a line of 21.8 px at scale 1 gives 25.8, cut to
    // 25.
    z.row = static_cast<std::int32_t>(std::trunc(z.line_height + std::round(4 * s)));
    z.padding = std::round(12 * s);
    z.radius = std::round(9 * s);
    z.row_gap = std::round(3 * s);
    z.profile_gap = std::round(7 * s);
    z.dot_radius = std::max(3 * s, 2.0);
    z.dot_size = std::round(2 * z.dot_radius);
    z.margin = std::round(16 * s);
    return z;
}

StatusLayout layout_status_panel(const StatusPanelSettings& settings, std::uint32_t dpi, const FontFace* font) {
    StatusLayout layout;
    layout.sizes = status_sizes(settings.textSize, dpi, font);
    const auto& z = layout.sizes;
    const auto measure = [&](std::string_view text) { return measure_text(font, text, z.px); };
    layout.compact = settings.compact;
    layout.profile = profile_text(settings);
    layout.chips = status_chips(settings);
    const auto rows = status_rows(settings);
    for (const auto& row : rows) {
        StatusRow shown = row.shown;
        shown.value = card_value(row);
        layout.rows.push_back(std::move(shown));
    }

    if (settings.compact) {
        layout.segments = compact_segments(layout.profile, layout.chips, rows);
        double sum = 0;
        for (const auto& segment : layout.segments) sum += measure(segment.text);
        layout.width = ceil_width(std::max(2 * z.padding + sum, std::round(150 * z.scale)));
        layout.height = static_cast<std::uint32_t>(2 * z.padding + z.row);
        return layout;
    }

    const std::size_t n = layout.chips.size() + layout.rows.size();
    double labels = 0;
    for (const auto& chip : layout.chips) labels = std::max(labels, measure(chip.label));
    for (const auto& row : layout.rows) labels = std::max(labels, measure(row.label));
    // Starts from "OFF" even when there are no chips, since the drawing places the chip states by
    // that width.
    double values = measure("OFF");
    for (const auto& row : layout.rows) values = std::max(values, measure(row.widest));
    // Label column, gap, dot, gap, value column. At scale 1 the radius is 9 and the dot 6, so 7.2
    // + 6 + 5.4 = 18.6 px lie between the columns.
    double content = 0.8 * z.radius + labels + z.dot_size + 0.6 * z.radius + values;
    if (layout.profile) content = std::max(content, measure(*layout.profile));
    if (n == 0) content = std::max(content, measure(kNoStatuses));
    layout.width = ceil_width(std::max(2 * z.padding + content, std::round(200 * z.scale)));
    // Zero items need their own case, as n - 1 is unsigned and would wrap; one row is kept for the
    // placeholder text. Three rows of 24 with gaps of 3 take 78.
    const double rows_height = n == 0 ? z.row : static_cast<double>(n) * z.row + static_cast<double>(n - 1) * z.row_gap;
    // The last 1 is the separator line. The drawing moves its start down by this same sum.
    const double profile_height = layout.profile ? z.row + 2 * z.profile_gap + 1 : 0.0;
    layout.height = ceil_width(2 * z.padding + rows_height + profile_height);
    return layout;
}

std::pair<std::int32_t, std::int32_t> place_status_panel(const StatusLayout& layout, std::uint8_t corner,
                                                         WorkArea area) {
    const auto margin = static_cast<std::int64_t>(layout.sizes.margin);
    const std::int64_t w = layout.width, h = layout.height;
    const bool right = corner == 1 || corner == 3;
    const bool bottom = corner == 2 || corner == 3;
    // The 64-bit values keep the unsigned card size from wrapping a negative coordinate. In an
    // area from 0 to 1920, a card 200 wide with margin 16 starts at 1704 on the right.
    std::int64_t x = right ? area.right - margin - w : area.left + margin;
    std::int64_t y = bottom ? area.bottom - margin - h : area.top + margin;
    // std::clamp needs its upper bound at or above the lower one, hence the inner max. A card
    // wider than the area starts at the left edge and runs over on the right.
    x = std::clamp<std::int64_t>(x, area.left, std::max<std::int64_t>(area.left, area.right - w));
    y = std::clamp<std::int64_t>(y, area.top, std::max<std::int64_t>(area.top, area.bottom - h));
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

core::Raster draw_status_panel(const StatusLayout& layout, const FontFace* font) {
    using namespace status_colour;
    const auto& z = layout.sizes;
    const double w = layout.width, h = layout.height;
    auto made = core::create_raster(layout.width, layout.height);
    if (!made) return {};
    core::Raster picture = std::move(*made);
    fill_rounded_rect(picture, 0, 0, w, h, z.radius, border);
    // Inset by one pixel on each side, with a radius one smaller, so the border colour stays
    // visible as an even one-pixel frame.
    fill_rounded_rect(picture, 1, 1, std::max(w - 2, 1.0), std::max(h - 2, 1.0), std::max(z.radius - 1, 0.0), fill);

    const auto P = static_cast<std::int32_t>(z.padding);
    const auto text = [&](std::string_view value, double x, double y, core::RgbaColor colour) {
        draw_text(font, picture, value, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), z.row, z.px, colour);
    };
    const auto measure = [&](std::string_view value) { return measure_text(font, value, z.px); };

    if (layout.compact) {
        double x = z.padding;
        for (const auto& segment : layout.segments) {
            // Only the drawn position is rounded. The running x keeps its fraction, so rounding
            // errors do not add up along the line.
            text(segment.text, std::round(x), z.padding, segment.colour);
            x += measure(segment.text);
        }
        return picture;
    }

    double y = z.padding;
    if (layout.profile) {
        text(*layout.profile, z.padding, z.padding, status_colour::profile);
        const double line_width = w - 2 * z.padding;
        core::fill_rect(picture, z.padding, z.padding + z.row + z.profile_gap, line_width < 2 ? 1 : line_width, 1,
                        separator);
        y = z.padding + z.row + 2 * z.profile_gap + 1;
    }
    if (layout.chips.empty() && layout.rows.empty()) text(kNoStatuses, P, y, grey);

    // "ON" and "OFF" both start here, so neither the text nor the dot shifts when a feature is
    // switched. Row values are aligned to the right edge instead.
    const double v = w - z.padding - std::round(measure("OFF"));
    for (const auto& chip : layout.chips) {
        text(chip.label, P, y, label);
        // Puts the dot's box a gap to the left of the state text. At scale 1 the centre is v - 5 -
        // 6 + 3 = v - 8, so the box runs from v - 11 to v - 5.
        const double cx = v - std::round(0.6 * z.radius) - z.dot_size + z.dot_radius;
        const double cy = y + z.row / 2.0;
        const double r = z.dot_radius;
        const core::RgbaColor dot = chip.on ? green : off_dot;
        // Walks the square around the dot and blends the pixels within the radius. With radius 3
        // and a whole centre, the offset (3, 0) is in, as 9 <= 9, and (3, 1) is out.
        for (auto py = static_cast<std::int32_t>(std::floor(cy - r)); py <= static_cast<std::int32_t>(std::ceil(cy + r)); ++py)
            for (auto px = static_cast<std::int32_t>(std::floor(cx - r)); px <= static_cast<std::int32_t>(std::ceil(cx + r));
                 ++px)
                if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) core::blend_pixel(picture, px, py, dot);
        text(chip.on ? "ON" : "OFF", v, y, chip.on ? green : off_text);
        y += z.row + z.row_gap;
    }
    for (const auto& row : layout.rows) {
        text(row.label, P, y, label);
        text(row.value, w - z.padding - std::round(measure(row.value)), y, row.colour);
        y += z.row + z.row_gap;
    }
    return picture;
}

std::expected<void, std::string> present_status_panel(LayeredWindowPort& window, const StatusPanelSettings& settings,
                                                     WorkArea area, std::uint32_t dpi, const FontFace* font) {
    if (!settings.enabled) {
        window.hide();
        return {};
    }
    const StatusLayout layout = layout_status_panel(settings, dpi, font);
    const auto [x, y] = place_status_panel(layout, core::status_corner_place(settings.corner), area);
    const core::Raster picture = draw_status_panel(layout, font);
    // The clamped percentage becomes a factor, 85 giving 0.85, and is applied to the finished
    // picture, so text and background fade together.
    const double opacity =
        core::clamp_to_bounds(static_cast<double>(settings.opacity), core::setting_bounds_of("status.opacity")) / 100.0;
    const auto bgra = core::to_premultiplied_bgra(picture.pixels, opacity);
    return window.present(x, y, picture.width, picture.height, bgra);
}

}  // namespace pexlor::overlay
