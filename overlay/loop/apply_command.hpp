#pragma once
// Which feature's apply step each overlay command goes to. Never draws: it
// only marks what must be drawn or reported again.
#include "overlay/state/command_context.hpp"
#include "overlay/messages/overlay_messages.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

void apply_overlay_command(OverlayState& state, OverlayCommand command, const CommandContext& context);

}  // namespace pexlor::overlay
