#pragma once
// How each overlay command changes the overlay state. Never draws: it only
// marks what must be drawn or reported again.
#include "overlay/engine/command_context.hpp"
#include "overlay/engine/overlay_messages.hpp"
#include "overlay/engine/overlay_state.hpp"

namespace pexlor::overlay {

void apply_overlay_command(OverlayState& state, OverlayCommand command, const CommandContext& context);

}  // namespace pexlor::overlay
