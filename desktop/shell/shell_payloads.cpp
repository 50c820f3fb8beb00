/*
 * Translates stored settings into overlay and tray messages and sends them. The *_from functions
 * are pure translations of the data they are given; the *_payload functions mostly run them on the
 * live store under its lock, and the push functions send the result once that lock is released.
 * resync_overlay strings these together to bring the overlay and the tray up to the current state,
 * frames first.
 */
#include "desktop/shell/shell_payloads.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/raster/color.hpp"
#include "core/store/library.hpp"
#include "desktop/shell/binds.hpp"
#include "desktop/shell/magnifier_payload.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {
namespace {

using overlay::OverlayCommand;
namespace command = overlay::command;

}  // namespace

overlay::CrosshairAppearance appearance_from(const core::Settings& settings) {
    overlay::CrosshairAppearance appearance;
    // The store keeps a percentage and the payload a factor: 150 becomes 1.5. Dividing by 100.0
    // keeps the fraction.
    appearance.scale = settings.scale / 100.0;
    appearance.thickness = settings.thickness;
    appearance.gap = settings.gap;
    appearance.offsetX = settings.offsetX;
    appearance.offsetY = settings.offsetY;
    appearance.opacity = settings.opacity;
    // An unset mask, like a switched-off outline below, leaves the payload field at its own
    // default; the stored outlineColor is then not even parsed.
    if (settings.colorMask) appearance.colorMask = core::parse_hex_color(*settings.colorMask);
    if (settings.outline) appearance.outlineColor = core::parse_hex_color(settings.outlineColor);
    appearance.visible = settings.overlayVisible;
    return appearance;
}

overlay::RingSettings ring_from(const core::Settings& settings) {
    // The payload's shape for each of the store's words, in their order.
    static constexpr std::array shapes{overlay::RingShape::ring, overlay::RingShape::cross, overlay::RingShape::square};
    // Catches a word added without its shape. It compares the counts only, so a change of order on
    // one side still compiles and must be matched by hand.
    static_assert(shapes.size() == core::ring_shape_words.size());
    const auto word = std::ranges::find(core::ring_shape_words, settings.dynamicShape);
    overlay::RingSettings ring;
    ring.baseRadius = settings.dynamicBaseRadius;
    ring.maxRadius = settings.dynamicMaxRadius;
    ring.expandSpeed = settings.dynamicExpandSpeed;
    ring.recoverSpeed = settings.dynamicRecoverSpeed;
    ring.opacity = settings.dynamicOpacity;
    ring.thickness = settings.dynamicThickness;
    ring.colour = core::parse_hex_color(settings.dynamicColor).value_or(overlay::kOpaqueWhite);
    // A word the store does not list (compared exactly: "Square" is not
    // "square") draws as its default, the ring.
    ring.shape = shapes[word == core::ring_shape_words.end() ? 0 : word - core::ring_shape_words.begin()];
    ring.enabled = settings.dynamicEnabled;
    return ring;
}

// Position alone ties a text to its id: hotkeyToggle goes out as 1 and hotkeyCursor as 9, so
// reordering the entries would make keys trigger other actions.
overlay::HotkeySet hotkeys_from(const core::Settings& settings) {
    // Hotkey ids 1 to 9; an empty text is sent as it is and registers nothing.
    return overlay::HotkeySet{{
        settings.hotkeyToggle, settings.hotkeySwitch, settings.hotkeyMagnifier,
        settings.hotkeyZoomIn, settings.hotkeyZoomOut, settings.hotkeyZoomReset,
        settings.audio.hotkeyAudio, settings.hotkeyStatus, settings.hotkeyCursor,
    }};
}

// Filled by position, so the order here must follow the members of BindLayout.
overlay::BindLayout bind_layout_from(const core::Settings& settings) {
    return {settings.bindPosX,       settings.bindPosY,   settings.bindTextSize, settings.bindImageScale,
            settings.bindDurationMs, settings.bindFadeMs, settings.bindVolume};
}

overlay::AudioOverlay radar_from(overlay::AudioFrame frame, const core::AudioSettings& audio) {
    // The payload's style for each of the store's words, in their order.
    static constexpr std::array styles{overlay::RadarStyle::radar, overlay::RadarStyle::bars,
                                       overlay::RadarStyle::spectrum};
    // As for the ring shapes: equal counts are checked, equal order is not.
    static_assert(styles.size() == core::radar_style_words.size());
    const auto word = std::ranges::find(core::radar_style_words, audio.overlayStyle);
    overlay::AudioOverlay radar;
    radar.frame = std::move(frame);
    radar.posX = audio.overlayPosX;
    radar.posY = audio.overlayPosY;
    radar.size = audio.overlaySize;
    radar.opacity = audio.overlayOpacity;
    radar.slices = audio.overlaySlices;
    radar.sectorBars = audio.overlaySectorBars;
    radar.colour = core::parse_hex_color(audio.overlayColor).value_or(overlay::kOpaqueWhite);
    // Two fallbacks in turn: the stored accent, then the default accent when that does not parse,
    // and white only if the default fails as well.
    radar.accentColour = core::parse_hex_color(audio.overlayAccentColor)
                             .or_else([] { return core::parse_hex_color(core::default_radar_accent); })
                             .value_or(overlay::kOpaqueWhite);
    radar.visible = true;
    radar.centerDot = audio.overlayCenterDot;
    // A word the store would not keep draws as its default, the radar.
    const std::size_t place = word == core::radar_style_words.end() ? 0 : word - core::radar_style_words.begin();
    radar.style = static_cast<std::uint8_t>(styles[place]);
    return radar;
}

overlay::StatusPanelSettings status_panel_from(const core::StoreData& data, bool magnifier_on) {
    const core::Settings& settings = data.settings;
    overlay::StatusPanelSettings panel;
    // Assigns only the StatusSettings base of the panel, copying all the stored status fields at
    // once; the members the panel adds are filled in below.
    static_cast<core::StatusSettings&>(panel) = settings.status;
    // Without an active profile the name keeps the panel's default.
    if (const core::Profile* active = core::active_profile(data)) panel.profileName = active->name;
    panel.crosshairOn = settings.overlayVisible;
    panel.magnifierOn = magnifier_on;
    panel.radarOn = settings.audio.overlayEnabled;
    panel.cursorOn = settings.cursor.enabled;
    return panel;
}

// The temporary lock guard lives until the end of the full expression, so the payload is
// completely built before the store is released.
overlay::CrosshairAppearance appearance_payload(Shell& shell) { return appearance_from(shell.store.lock()->data.settings); }

overlay::RingSettings ring_payload(Shell& shell) { return ring_from(shell.store.lock()->data.settings); }

overlay::HotkeySet hotkeys_payload(Shell& shell) { return hotkeys_from(shell.store.lock()->data.settings); }

// Takes its look from radar_look, not from the store, so an audio frame does not wait for the
// store lock.
std::optional<overlay::AudioOverlay> radar_payload(Shell& shell, overlay::AudioFrame frame) {
    return shell.radar_look.around(std::move(frame));
}

void push_bind_layout(Shell& shell) {
    // The guard is gone at the semicolon, so the send below runs without the store lock.
    const overlay::BindLayout layout = bind_layout_from(shell.store.lock()->data.settings);
    shell.overlay.send(command::SetBindLayout{layout});
}

void push_status_panel(Shell& shell) {
    // The store's reads first, the flag after the store lock is released.
    std::optional<overlay::StatusPanelSettings> panel;
    {
        auto store = shell.store.lock();
        // The false is a placeholder, overwritten from magnifier_active once the lock is released.
        panel = status_panel_from(store->data, false);
    }
    panel->magnifierOn = shell.magnifier_active.load();
    shell.overlay.send(command::SetStatus{std::move(*panel)});
}

void push_tray_state(Shell& shell) {
    if (!shell.tray) return;
    TrayChecks checks;
    {
        // Both switches are read under one lock, so the two check marks belong to the same state
        // of the store.
        auto store = shell.store.lock();
        checks.crosshair = store->data.settings.overlayVisible;
        checks.audioRadar = store->data.settings.audio.overlayEnabled;
    }
    checks.magnifier = shell.magnifier_active.load();
    shell.tray->set_checks(checks);
}

void resync_overlay(Shell& shell) {
    {
        // The frames are decoded outside the store lock (a large animation
        // would hold up every command and the bridge); the re-sync's own lock
        // keeps two re-syncs' SetFrames in the order of their store reads.
        auto in_order = shell.resync_frames_lock.lock();
        // A copy, because the pointer from active_profile refers into the store and may be used
        // only while its lock is held.
        std::optional<core::Profile> active;
        {
            auto store = shell.store.lock();
            if (const core::Profile* found = core::active_profile(store->data)) active = *found;
        }
        // With no active profile no SetFrames goes out; the other commands still do.
        if (active) {
            auto frames = overlay::CrosshairFrames::from_profile(*active);
            if (frames) {
                shell.overlay.send(command::SetFrames{std::move(*frames)});
            } else {
                // A failed decode is logged and does not stop the re-sync, so the settings below
                // still reach the overlay.
                shell_log()->warn("could not decode the active crosshair: {}", frames.error());
            }
        }
    }
    // From here each step locks the store afresh, so a setting changed in between shows up in the
    // later commands only.
    shell.overlay.send(command::SetAppearance{appearance_payload(shell)});
    shell.overlay.send(command::SetRing{ring_payload(shell)});
    shell.overlay.send(command::SetHotkeys{hotkeys_payload(shell)});
    push_binds(shell);
    push_bind_layout(shell);
    push_magnifier(shell);
    push_status_panel(shell);
    push_tray_state(shell);
}

}  // namespace pexlor::desktop
