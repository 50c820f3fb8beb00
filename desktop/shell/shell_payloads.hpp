#pragma once
// The overlay command payloads built from the stored settings, the pushes
// that send them, and the full re-sync. Builders never fail: a colour that
// does not parse takes its field's fallback, an unknown word the default.
#include <optional>

#include "core/store/settings.hpp"
#include "core/store/store_data.hpp"
#include "desktop/shell/shell.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

// From the settings alone (what the Shell's builders read under the store lock).
overlay::CrosshairAppearance appearance_from(const core::Settings& settings);
overlay::RingSettings ring_from(const core::Settings& settings);
overlay::HotkeySet hotkeys_from(const core::Settings& settings);
overlay::BindLayout bind_layout_from(const core::Settings& settings);
// The frame is moved in; visible is always true.
overlay::AudioOverlay radar_from(overlay::AudioFrame frame, const core::AudioSettings& audio);
// The switches come from the store; magnifierOn is the Shell's flag.
overlay::StatusPanelSettings status_panel_from(const core::StoreData& data, bool magnifier_on);

// Each takes the store lock for its reads only; radar_payload takes none
// (the Shell's radar look).
overlay::CrosshairAppearance appearance_payload(Shell& shell);
overlay::RingSettings ring_payload(Shell& shell);
overlay::HotkeySet hotkeys_payload(Shell& shell);
// None while the audio radar is off (the frame is dropped).
std::optional<overlay::AudioOverlay> radar_payload(Shell& shell, overlay::AudioFrame frame);

// Each sends one command (SetBindLayout, SetStatus) and wakes the overlay.
void push_bind_layout(Shell& shell);
void push_status_panel(Shell& shell);
// The tray's check marks; nothing without a tray.
void push_tray_state(Shell& shell);

// SetFrames (only when the active crosshair decodes), SetAppearance, SetRing,
// SetHotkeys, the binds, SetBindLayout, the magnifier, SetStatus, then the
// tray check marks.
void resync_overlay(Shell& shell);

}  // namespace pexlor::desktop
