#pragma once
// The names of the overlay commands and events and of the tray's menu
// choices, as logs and the command harness write them.
#include <optional>
#include <string_view>

#include "desktop/shell/shell_ports.hpp"
#include "overlay/messages/overlay_messages.hpp"

namespace pexlor::desktop {

std::string_view overlay_command_name(const overlay::OverlayCommand& command);
std::string_view overlay_event_name(const overlay::OverlayEvent& event);

// The event of that name with its default payload; none for another name.
std::optional<overlay::OverlayEvent> overlay_event_named(std::string_view name);
std::optional<TrayAction> tray_action_named(std::string_view name);

}  // namespace pexlor::desktop
