/*
 * Translates overlay commands, overlay events and tray actions to names, and names back to events
 * and actions. A name's position in its table is the variant index or the enum value, so a change
 * to the order of either must be made in the table as well.
 */
#include "desktop/shell/message_names.hpp"

#include <array>
#include <variant>

namespace pexlor::desktop {

namespace {

// In the variants' order.
constexpr std::array<std::string_view, 12> kCommandNames = {
    "SetFrames", "SetAppearance", "SetRing", "SetRingInput", "SetMagnifier", "SetHotkeys",
    "SetBinds", "SetBindLayout", "SetAudio", "SetStatus", "TriggerBind", "Quit"};
constexpr std::array<std::string_view, 12> kEventNames = {
    "ToggleOverlay", "NextCrosshair", "ToggleMagnifier", "ZoomIn", "ZoomOut", "ZoomReset",
    "ToggleAudioRadar", "ToggleStatus", "ToggleCursor", "BindTriggered", "Metrics", "Notice"};
constexpr std::array<std::string_view, 6> kTrayNames = {
    "OpenSettings", "ToggleOverlay", "ToggleMagnifier", "ToggleAudioRadar", "RestoreCursor", "Quit"};

// These checks compare sizes, not order: two swapped names would still build and would name the
// wrong message.
static_assert(kCommandNames.size() == std::variant_size_v<overlay::OverlayCommand>);
static_assert(kEventNames.size() == std::variant_size_v<overlay::OverlayEvent>);
// Counts on Quit being the last enumerator, with the values running from 0 without gaps.
static_assert(kTrayNames.size() == static_cast<std::size_t>(TrayAction::Quit) + 1);

}  // namespace

std::string_view overlay_command_name(const overlay::OverlayCommand& command) { return kCommandNames[command.index()]; }

std::string_view overlay_event_name(const overlay::OverlayEvent& event) { return kEventNames[event.index()]; }

std::optional<overlay::OverlayEvent> overlay_event_named(std::string_view name) {
    // The match is exact, including case: "ZoomIn" is found at index 3 and gives event_at(3),
    // while "zoomin" gives none.
    for (std::size_t i = 0; i < kEventNames.size(); ++i)
        if (kEventNames[i] == name) return overlay::event_at(i);
    return std::nullopt;
}

std::optional<TrayAction> tray_action_named(std::string_view name) {
    for (std::size_t i = 0; i < kTrayNames.size(); ++i)
        if (kTrayNames[i] == name) return static_cast<TrayAction>(i);
    return std::nullopt;
}

}  // namespace pexlor::desktop
