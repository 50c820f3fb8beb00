#pragma once
// New status panel settings in the overlay state: the shown network and
// frame-rate figures carried over, the network monitor and the frame-rate
// source following what the panel shows.
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

void apply_status(OverlayState& state, StatusPanelSettings settings, const CommandContext& context);

}  // namespace pexlor::overlay
