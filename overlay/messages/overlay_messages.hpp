#pragma once
// What the desktop side sends the overlay thread and what it sends back.
// The order of the alternatives is the variant's number.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"
#include "system/common/wake_notify.hpp"

namespace pexlor::overlay {

namespace command {
struct SetFrames { CrosshairFrames frames; };
struct SetAppearance { CrosshairAppearance appearance; };
struct SetRing { RingSettings ring; };
struct SetRingInput { bool held = false; };
struct SetMagnifier { MagnifierSettings settings; };
struct SetHotkeys { HotkeySet hotkeys; };
struct SetBinds { std::vector<OverlayBind> binds; };
struct SetBindLayout { BindLayout layout; };
struct SetAudio { AudioOverlay audio; };
struct SetStatus { StatusPanelSettings settings; };
struct TriggerBind { std::string id; };
struct Quit {};
}  // namespace command

using OverlayCommand =
    std::variant<command::SetFrames, command::SetAppearance, command::SetRing, command::SetRingInput,
                 command::SetMagnifier, command::SetHotkeys, command::SetBinds, command::SetBindLayout,
                 command::SetAudio, command::SetStatus, command::TriggerBind, command::Quit>;

namespace event {
struct ToggleOverlay { friend bool operator==(ToggleOverlay, ToggleOverlay) = default; };
struct NextCrosshair { friend bool operator==(NextCrosshair, NextCrosshair) = default; };
struct ToggleMagnifier { friend bool operator==(ToggleMagnifier, ToggleMagnifier) = default; };
struct ZoomIn { friend bool operator==(ZoomIn, ZoomIn) = default; };
struct ZoomOut { friend bool operator==(ZoomOut, ZoomOut) = default; };
struct ZoomReset { friend bool operator==(ZoomReset, ZoomReset) = default; };
struct ToggleAudioRadar { friend bool operator==(ToggleAudioRadar, ToggleAudioRadar) = default; };
struct ToggleStatus { friend bool operator==(ToggleStatus, ToggleStatus) = default; };
struct ToggleCursor { friend bool operator==(ToggleCursor, ToggleCursor) = default; };
struct BindTriggered {
    std::string id;
    friend bool operator==(const BindTriggered&, const BindTriggered&) = default;
};
struct Metrics {
    StatusMetrics metrics;
    friend bool operator==(const Metrics&, const Metrics&) = default;
};
struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
};
}  // namespace event

using OverlayEvent =
    std::variant<event::ToggleOverlay, event::NextCrosshair, event::ToggleMagnifier, event::ZoomIn, event::ZoomOut,
                 event::ZoomReset, event::ToggleAudioRadar, event::ToggleStatus, event::ToggleCursor,
                 event::BindTriggered, event::Metrics, event::Notice>;

// The event of the variant's alternative `index`, default-made; none past the last.
std::optional<OverlayEvent> event_at(std::size_t index);

// The event of hotkey id 1 to 9 (the nine hotkey actions in order); none for other ids.
std::optional<OverlayEvent> hotkey_event(int id);

// Called on the overlay thread after every event queued; must be cheap.
using OverlayNotify = system::WakeNotify;

}  // namespace pexlor::overlay
