/*
 * Builds the custom cursor from the settings, hands it to the system pointer, and puts the default
 * back when the cursor is disabled or fails. Applying and restoring hold pointer_sync_lock from
 * start to end, so the pointer, the stored signature and the stored error change together; the
 * other locks are taken briefly inside it. The signature of the last applied cursor lets an
 * unforced apply leave an unchanged pointer alone. A failed build or apply switches the setting
 * off, saves that and tells the user.
 */
#include "desktop/shell/pointer_sync.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/common/siphash.hpp"
#include "core/cursor/cursor.hpp"
#include "core/cursor/cursor_presets.hpp"
#include "core/json/writer.hpp"
#include "core/raster/color.hpp"
#include "core/store/library.hpp"
#include "core/store/settings_codec.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {

namespace {

constexpr std::string_view kMissingDesign = "The selected cursor design no longer exists.";
constexpr core::RgbaColor kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kVariantCandidates[] = {16, 24, 32, 48, 64, 96};

bool profile_mode(const core::CursorSettings& cursor) { return cursor.source == "profile"; }

// The cursor settings as compact text, used only as input for cursor_signature.
std::string section_text(const core::CursorSettings& cursor) {
    core::json::Writer writer(core::json::Layout::compact);
    core::settings_codec::write_section(writer, core::settings_codec::cursor_codecs, cursor,
                                        core::default_cursor_settings());
    return writer.take_text();
}

void turn_off(Shell& shell) {
    bool had_signature = false;
    {
        auto signature = shell.cursor_signature.lock();
        had_signature = signature->has_value();
        // Cleared before the restore is tried. If that fails, a later call tries again only while
        // the pointer still reports a custom cursor.
        signature->reset();
    }
    // Nothing of ours is on the system, so the system call is skipped and only an old error is
    // cleared.
    if (!had_signature && !shell.pointer->custom_cursor_active()) {
        shell.cursor_error.lock()->reset();
        return;
    }
    auto restored = shell.pointer->restore_system_cursor();
    if (restored) {
        shell.cursor_error.lock()->reset();
        return;
    }
    shell_log()->warn("could not restore the default cursor: {}", restored.error());
    *shell.cursor_error.lock() = restored.error();
}

// With pointer_sync_lock held.
void fail_locked(Shell& shell, const std::string& message, bool reset_source) {
    {
        auto store = shell.store.lock();
        auto& cursor = store->data.settings.cursor;
        // Switched off so that later applies do not run into the same failure again.
        cursor.enabled = false;
        // Going back to a preset and forgetting the profile lets the user enable the cursor again
        // without meeting the design that failed.
        if (reset_source) {
            cursor.source = "preset";
            cursor.profileId.clear();
        }
    }
    // Outside the block above, because persist_store locks the store itself.
    persist_store(shell);
    shell.cursor_signature.lock()->reset();
    *shell.cursor_error.lock() = message;
    emit_notice(shell, message);
}

void apply_locked(Shell& shell, bool force) {
    const core::CursorSettings cursor = shell.store.lock()->data.settings.cursor;
    if (!cursor.enabled) {
        turn_off(shell);
        return;
    }
    std::optional<core::Profile> profile;
    if (profile_mode(cursor)) {
        auto store = shell.store.lock();
        // Copied, since the pointer leads into the store and the build runs after the lock is
        // gone.
        if (const auto* found = core::find_profile(store->data, cursor.profileId)) profile = *found;
    }
    const auto metrics = shell.pointer->read_cursor_metrics();
    // In profile mode a null profile makes build_cursor report the missing design, so a deleted
    // profile takes the same failure path as a broken one.
    auto build = build_cursor(cursor, profile ? &*profile : nullptr, metrics);
    if (!build) {
        const auto message = fmt::format("Could not build the custom cursor: {}", build.error());
        shell_log()->warn("{}", message);
        if (shell.pointer->custom_cursor_active()) (void)shell.pointer->restore_system_cursor();
        fail_locked(shell, message, profile_mode(cursor));
        return;
    }
    // The signature alone is not enough: the default pointer may be back while the signature still
    // matches. An empty signature equals no value, so after a failure or a restore the cursor is
    // applied again.
    if (!force && shell.pointer->custom_cursor_active() && *shell.cursor_signature.lock() == build->signature) return;

    if (auto applied = shell.pointer->apply_custom_cursor(build->payload); !applied) {
        const auto message = fmt::format("Could not apply the custom cursor: {}", applied.error());
        shell_log()->warn("{}", message);
        (void)shell.pointer->restore_system_cursor();
        // The design itself could be built, so the chosen source is kept.
        fail_locked(shell, message, false);
        return;
    }
    *shell.cursor_signature.lock() = build->signature;
    shell.cursor_error.lock()->reset();
}

// Needs at least one frame; build_cursor checks that before it calls.
system::CursorVariant first_frame_variant(const core::CursorImage& image) {
    return {image.frames.front().pixels, image.hotspot_x, image.hotspot_y, image.width, image.height};
}

}  // namespace

std::expected<core::CursorSource, std::string> profile_cursor_frames(const std::optional<core::CursorSource>& source,
                                                                     std::string_view preset, std::uint32_t size) {
    // A profile's frames are the same for every size asked for; only a preset is drawn anew at the
    // size.
    if (source) return *source;
    return core::render_cursor_preset(preset, size);
}

// The smaller sizes supplied beside the main image, ascending and without repeats. For a Windows
// size of 32 and a main size of 64 the list is first 32, 16, 24, 32, 48 and ends as 16, 24, 32,
// 48. A main size of 16 or less gives an empty list.
std::vector<std::uint32_t> cursor_variant_sizes(std::uint32_t windows_size, std::uint32_t main_size) {
    std::vector<std::uint32_t> sizes;
    const auto consider = [&](std::uint32_t size) {
        if (size >= 16 && size < main_size) sizes.push_back(size);
    };
    consider(windows_size);
    for (const auto size : kVariantCandidates) consider(size);
    std::ranges::sort(sizes);
    // unique drops only neighbouring repeats, so the sort has to come first.
    const auto repeated = std::ranges::unique(sizes);
    sizes.erase(repeated.begin(), repeated.end());
    return sizes;
}

std::uint64_t cursor_signature(const core::CursorSettings& cursor, const system::CursorPayload& payload) {
    core::SipHasher hasher(1, 3);
    hasher.update(section_text(cursor));
    // This byte cannot occur in UTF-8 text, so it marks where the settings end and the image data
    // begins.
    const std::uint8_t separator[] = {0xFF};
    hasher.update(separator);
    hasher.update_u32(payload.width);
    hasher.update_u32(payload.height);
    hasher.update_u64(payload.frames.size());
    for (const auto delay : payload.delays) hasher.update_u32(delay);
    hasher.update_u32(payload.hotspot_x);
    hasher.update_u32(payload.hotspot_y);
    for (const auto& frame : payload.frames) {
        // The length goes in before the bytes. Without it, frames "ab" and "c" would feed the hash
        // the same bytes as "a" and "bc".
        hasher.update_u64(frame.size());
        hasher.update(frame);
    }
    for (const auto& variant : payload.variants) {
        hasher.update_u32(variant.width);
        hasher.update_u32(variant.height);
        hasher.update_u32(variant.hotspot_x);
        hasher.update_u32(variant.hotspot_y);
        hasher.update_u64(variant.pixels.size());
        hasher.update(variant.pixels);
    }
    return hasher.finish();
}

std::expected<CursorBuild, std::string> build_cursor(const core::CursorSettings& cursor, const core::Profile* profile,
                                                     const system::CursorMetrics& metrics) {
    std::optional<core::CursorSource> source;
    bool animated = false;
    // Stays true for a preset; only a profile's own dimensions can clear it.
    bool large = true;
    if (profile_mode(cursor)) {
        if (profile == nullptr) return std::unexpected(std::string(kMissingDesign));
        auto decoded = core::cursor_source_from_profile(*profile);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        source = std::move(*decoded);
        // An animation of a single frame counts as a still cursor and so gets variants.
        animated = profile->animation && profile->animation->frames.size() >= 2;
        // The longer side decides: 64 by 64 is not large, 65 by 20 is.
        large = std::max(profile->width, profile->height) > 64;
    }
    // An outline colour that does not parse becomes opaque black.
    core::CursorBuildOptions options{
        .opacity = cursor.opacity,
        .hotspot_x = cursor.hotspotX,
        .hotspot_y = cursor.hotspotY,
        .size = animated ? metrics.animatedRenderSize : metrics.renderSize,
        .outline_color = core::parse_hex_color(cursor.outlineColor).value_or(kOpaqueBlack),
        .outline = cursor.outline,
        .large_source = large,
    };
    const auto build_at = [&](std::uint32_t size) -> std::expected<core::CursorImage, std::string> {
        auto frames = profile_cursor_frames(source, cursor.preset, size);
        if (!frames) return std::unexpected(std::move(frames.error()));
        // A copy, so that options.size stays the main size, which the variant list is measured
        // against below.
        auto sized = options;
        sized.size = size;
        return core::build_cursor_frames(*frames, sized);
    };

    auto image = build_at(options.size);
    if (!image) return std::unexpected(std::move(image.error()));
    CursorBuild build;
    auto& payload = build.payload;
    for (auto& frame : image->frames) {
        // Frames and delays grow together: the delay at an index belongs to the frame at the same
        // index.
        payload.frames.push_back(std::move(frame.pixels));
        payload.delays.push_back(frame.delay_ms);
    }
    payload.hotspot_x = image->hotspot_x;
    payload.hotspot_y = image->hotspot_y;
    payload.width = image->width;
    payload.height = image->height;
    if (!animated) {
        for (const auto size : cursor_variant_sizes(metrics.windowsSize, options.size)) {
            auto variant = build_at(size);
            // One variant that cannot be built fails the whole cursor, while one without frames is
            // just left out.
            if (!variant) return std::unexpected(std::move(variant.error()));
            if (!variant->frames.empty()) payload.variants.push_back(first_frame_variant(*variant));
        }
    }
    // Taken last, because it covers the finished payload, variants included.
    build.signature = cursor_signature(cursor, payload);
    return build;
}

void apply_cursor(Shell& shell, bool force) {
    const auto sync = shell.pointer_sync_lock.lock();
    apply_locked(shell, force);
}

// Forced, so the cursor is set again even when its signature has not changed.
void sync_cursor(Shell& shell) { apply_cursor(shell, true); }

std::expected<bool, std::string> restore_cursor(Shell& shell) {
    const auto sync = shell.pointer_sync_lock.lock();
    bool was_enabled = false;
    {
        auto store = shell.store.lock();
        was_enabled = store->data.settings.cursor.enabled;
        // Disabled before the pointer is restored, so a later apply turns the cursor off instead
        // of bringing it back. The setting stays off even when the restore fails.
        store->data.settings.cursor.enabled = false;
    }
    // Skips the file write when the setting was off already.
    if (was_enabled) persist_store(shell);
    shell.cursor_signature.lock()->reset();
    auto restored = shell.pointer->restore_system_cursor();
    if (restored)
        shell.cursor_error.lock()->reset();
    else
        *shell.cursor_error.lock() = restored.error();
    return restored;
}

// Unlike restore_cursor, this leaves the enabled setting as it is, so an exit does not switch the
// user's custom cursor off in the store.
void restore_cursor_on_exit(Shell& shell) {
    // A broken sync lock must not keep the user's pointer from coming back.
    const auto sync = shell.pointer_sync_lock.lock_unless_broken();
    if (auto restored = shell.pointer->restore_system_cursor(); !restored)
        shell_log()->warn("could not restore the default cursor on exit: {}", restored.error());
}

}  // namespace pexlor::desktop
