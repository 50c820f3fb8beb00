#pragma once
// The binds in the overlay state: each one's hotkey registered under id
// kFirstBindHotkeyId + its index, and a triggered bind shown.
#include <chrono>
#include <string>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

// A shown bind whose index the new list no longer holds is hidden.
void apply_binds(OverlayState& state, std::vector<OverlayBind> binds, const CommandContext& context);

// Shows the bind of that id from `now`; an unknown id and a sound bind show nothing.
void trigger_bind(OverlayState& state, const std::string& id, std::chrono::steady_clock::time_point now);

}  // namespace pexlor::overlay
