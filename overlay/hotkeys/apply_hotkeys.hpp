#pragma once
// Hotkey texts registered on the crosshair window under the ids the loop
// answers to, and the crosshair window's own hotkey set.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

// Unregisters every id and empties the list.
void unregister_hotkey_ids(std::vector<std::int32_t>& ids, const CommandContext& context);

// The ids that registered; unparsable texts register nothing and log nothing.
std::vector<std::int32_t> register_hotkey_texts(std::span<const std::pair<std::int32_t, std::string>> hotkeys,
                                                const CommandContext& context);

// The set replaces the registered one; slot i takes id i + 1.
void apply_hotkeys(OverlayState& state, HotkeySet set, const CommandContext& context);

}  // namespace pexlor::overlay
