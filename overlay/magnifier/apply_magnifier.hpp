#pragma once
// New magnifier settings in the overlay state: the capture started, kept or
// stopped for the target they name, and the alert when there is none to take.
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

void apply_magnifier(OverlayState& state, MagnifierSettings settings, const CommandContext& context);

}  // namespace pexlor::overlay
