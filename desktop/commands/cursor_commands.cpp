/*
 * Draws the built-in pointer presets for the Cursor page and makes a preset or a picked picture
 * the pointer's design. Both ways of choosing end in `make_pointer_design`, which stores the
 * picture as a profile, points the cursor settings at it, saves, applies the cursor and tells the
 * page, in that order. Failures are answered as an object with `error` and a dialog without a
 * choice as null, so the page's request still resolves.
 */
#include "desktop/commands/cursor_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/common/base64.hpp"
#include "core/cursor/cursor.hpp"
#include "core/cursor/cursor_presets.hpp"
#include "core/picture/png_encode.hpp"
#include "core/raster/raster.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/library.hpp"
#include "core/store/record_id.hpp"
#include "core/store/record_value.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/library_commands.hpp"
#include "desktop/commands/picked_file.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

namespace {

// The order here is the order of the previews in the page's list.
constexpr std::array<std::string_view, 4> kPresetKeys = {"dot", "ring", "crosshair", "pointer"};
constexpr core::RgbaColor kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kPreviewSize = 96;
constexpr std::uint32_t kRawPreviewSize = 256;
constexpr std::uint32_t kProfileSize = 64;

// Renders the preset at `size` and builds its frames at that same size, with the preset's own
// hotspot. `outline` is what sets the framed preview apart from the raw one.
std::expected<core::CursorImage, std::string> preset_build(std::string_view key, std::uint32_t size, bool outline) {
    const auto [x, y] = core::cursor_preset_hotspot(key);
    auto source = core::render_cursor_preset(key, size);
    if (!source) return std::unexpected(std::move(source.error()));
    return core::build_cursor_frames(*source, {.opacity = 1.0, .hotspot_x = x, .hotspot_y = y, .size = size,
                                               .outline_color = kOpaqueBlack, .outline = outline, .large_source = true});
}

// Moves the visible pixels' box to the middle; the hotspot is not moved with it.
core::Raster centred(core::Raster picture) {
    // Empty until the first visible pixel is met, so no starting value can be mistaken for an edge
    // of the box.
    std::optional<std::uint32_t> min_x, max_x, min_y, max_y;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // The fourth byte of a pixel is its alpha. In a picture 96 wide, pixel (2, 1) has it
            // at (96 + 2) * 4 + 3 = 395. Widening `y` first keeps the product out of 32-bit
            // arithmetic.
            if (picture.pixels[(std::size_t{y} * picture.width + x) * 4 + 3] == 0) continue;
            min_x = std::min(min_x.value_or(x), x);
            max_x = std::max(max_x.value_or(x), x);
            min_y = std::min(min_y.value_or(y), y);
            max_y = std::max(max_y.value_or(y), y);
        }
    // A picture with nothing visible has no box to centre. This also catches a width or height of
    // zero, where subtracting 1 below would wrap around.
    if (!min_x) return picture;
    // The middle of the picture less the middle of the box. With a width of 96 and a box from 10
    // to 60 this is 47.5 - 35 = 12.5, so a shift can fall between pixels.
    const double dx = (picture.width - 1) / 2.0 - (*min_x + *max_x) / 2.0;
    const double dy = (picture.height - 1) / 2.0 - (*min_y + *max_y) / 2.0;
    return core::shift_raster(picture, dx, dy);
}

// Builds one list entry with two pictures: an outlined one of size 96, centred for display, and a
// plain one of size 256, left where it was drawn. `width` and `height` describe the first. Only
// the first frame of each is used.
std::expected<nlohmann::json, std::string> preview_of(std::string_view key) {
    auto preview = preset_build(key, kPreviewSize, true);
    if (!preview) return std::unexpected(std::move(preview.error()));
    auto raw = preset_build(key, kRawPreviewSize, false);
    if (!raw) return std::unexpected(std::move(raw.error()));
    if (preview->frames.empty() || raw->frames.empty()) return std::unexpected("The cursor preview has no frames.");

    const auto picture = centred({std::move(preview->frames.front().pixels), preview->width, preview->height});
    auto data_url = core::png_data_url(picture.width, picture.height, picture.pixels);
    if (!data_url) return std::unexpected(std::move(data_url.error()));
    auto raw_url = core::png_data_url(raw->width, raw->height, raw->frames.front().pixels);
    if (!raw_url) return std::unexpected(std::move(raw_url.error()));

    const auto [x, y] = core::cursor_preset_hotspot(key);
    return nlohmann::json{{"id", key},
                          {"name", core::cursor_preset_label(key)},
                          {"dataUrl", std::move(*data_url)},
                          {"rawDataUrl", std::move(*raw_url)},
                          {"width", preview->width},
                          {"height", preview->height},
                          {"defaultHotspotX", x},
                          {"defaultHotspotY", y}};
}

// The profile joins the library without becoming the active crosshair, so
// the overlay is not re-synced; it becomes the pointer's design instead.
void make_pointer_design(CommandCall& call, const core::Profile& profile, std::pair<double, double> hotspot) {
    Shell& shell = call.shell();
    {
        // The guard lives only in this block, so the store is no longer locked here when the
        // saving, applying and notifying below begin.
        auto store = shell.store.lock();
        core::upsert_profile(*store, profile);
        // The settings are changed in a copy and normalised before they go back, so the store does
        // not hold the unchecked mix in between.
        auto cursor = store->data.settings.cursor;
        cursor.source = "profile";
        cursor.profileId = profile.id;
        cursor.enabled = true;
        cursor.hotspotX = hotspot.first;
        cursor.hotspotY = hotspot.second;
        store->data.settings.cursor = core::normalize_cursor_settings(std::move(cursor));
    }
    persist_store(shell);
    apply_cursor(shell, false);
    notify_state_changed(shell);
    call.resolve(core::serialize_profile(profile));
}

}  // namespace

// One failing preset turns the whole answer into an error, and the previews already built are
// dropped.
nlohmann::json cursor_preset_previews() {
    auto list = nlohmann::json::array();
    for (const auto key : kPresetKeys) {
        auto item = preview_of(key);
        if (!item) return error_answer(std::move(item.error()));
        list.push_back(std::move(*item));
    }
    return list;
}

void handle_cursor_presets(CommandCall& call) { call.resolve(cursor_preset_previews()); }

// Uses the rendered preset directly, without the outline that `preset_build` can add, and stores
// the first frame's pixels as base64. A key the renderer refuses is answered with its message.
void handle_cursor_preset_to_profile(CommandCall& call) {
    const auto& key = call.argument<std::string>(0);
    auto rendered = core::render_cursor_preset(key, kProfileSize);
    if (!rendered) {
        call.resolve(error_answer(std::move(rendered.error())));
        return;
    }
    if (rendered->frames.empty()) {
        call.resolve(error_answer("The preset has no frames."));
        return;
    }
    const auto& ports = core::system_store_ports();
    core::Profile profile{.id = core::new_id(ports),
                          .name = "Cursor - " + core::cursor_preset_label(key),
                          .width = rendered->width,
                          .height = rendered->height,
                          .pixels = core::base64_encode(rendered->frames.front().pixels)};
    // One clock reading serves both times, so a new profile starts with them equal.
    profile.createdAt = profile.updatedAt = core::now_ms(ports);
    make_pointer_design(call, profile, core::cursor_preset_hotspot(key));
}

void handle_cursor_import_image(CommandCall& call) {
    const auto path = call.services().file_dialogs().open_file(
        {"Import a cursor image", {{"Images", kPictureExtensions}}});
    if (!path) {
        call.resolve(nullptr);
        return;
    }
    auto profile = read_import_file(*path, record_name_for(*path, "Cursor"));
    if (!profile) {
        call.resolve(error_answer(std::move(profile.error())));
        return;
    }
    // A picked picture brings no hotspot of its own, so both coordinates start at 0.5.
    make_pointer_design(call, *profile, {0.5, 0.5});
}

void handle_cursor_metrics(CommandCall& call) {
    const auto metrics = call.shell().pointer->read_cursor_metrics();
    call.resolve({{"baseSize", metrics.baseSize},
                  {"dpi", metrics.dpi},
                  {"windowsSize", metrics.windowsSize},
                  {"renderSize", metrics.renderSize},
                  {"animatedRenderSize", metrics.animatedRenderSize}});
}

void handle_cursor_restore(CommandCall& call) {
    Shell& shell = call.shell();
    auto restored = restore_cursor(shell);
    // The page is told before the result is checked, so it also refreshes after a failed restore.
    notify_state_changed(shell);
    if (!restored) {
        call.resolve(error_answer(std::move(restored.error())));
        return;
    }
    call.resolve({{"restored", *restored}});
}

}  // namespace pexlor::desktop
