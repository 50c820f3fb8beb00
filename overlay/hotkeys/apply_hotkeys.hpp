#pragma once
// Hotkey texts registered on the crosshair window under the ids the loop
// answers to, and the crosshair window's own hotkey set.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "overlay/hotkeys/hotkeys.hpp"
#include "overlay/messages/overlay_payloads.hpp"
#include "overlay/state/command_context.hpp"
#include "overlay/state/overlay_state.hpp"

namespace pexlor::overlay {

// Action slot i takes id i + 1; bind i takes kFirstBindHotkeyId + i.
inline constexpr std::int32_t kFirstBindHotkeyId = 100;

struct WantedHotkey {
    std::int32_t id = 0;
    std::string text;
    std::string holder;  // how a refusal for another of ours names this one
};

std::vector<WantedHotkey> action_hotkeys(const HotkeySet& set);
std::vector<WantedHotkey> bind_hotkeys(std::span<const OverlayBind> binds);

// The registrations among `ids` of what `wanted` asked for, added to `held`.
void keep_held(std::span<const WantedHotkey> wanted, std::span<const std::int32_t> ids,
               std::vector<HotkeyRegistration>& held);

// Unregisters every id and empties the list.
void unregister_hotkey_ids(std::vector<std::int32_t>& ids, const CommandContext& context);

// The ids that registered; unparsable texts register nothing and log nothing.
// `held` are ours already registered, so a refusal for one of them names it.
std::vector<std::int32_t> register_hotkey_texts(std::span<const WantedHotkey> hotkeys,
                                                std::span<const HotkeyRegistration> held,
                                                const CommandContext& context);

// The set replaces the registered one.
void apply_hotkeys(OverlayState& state, HotkeySet set, const CommandContext& context);

}  // namespace pexlor::overlay
