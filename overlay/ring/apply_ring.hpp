#pragma once
// A new ring setting in the overlay state: the radius kept within its new
// bounds, and the movement-key watch installed only while the ring is on.
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

void apply_ring(OverlayState& state, RingSettings ring, const CommandContext& context);

}  // namespace pexlor::overlay
