/*
 * Turns the hotkey texts of actions and binds into registrations on the crosshair window. Each
 * text first becomes a WantedHotkey, whose id comes from its position, and is then parsed and
 * registered. The ids that succeeded are kept in the state, and they are what gets unregistered
 * before a new set goes in.
 */
#include "overlay/hotkeys/apply_hotkeys.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "system/log/logging.hpp"

namespace pexlor::overlay {

// Ids follow the slot, not the count of filled slots, so an empty slot leaves a gap. Slot 0 takes
// id 1, which hotkey_event maps back to alternative 0.
std::vector<WantedHotkey> action_hotkeys(const HotkeySet& set) {
    std::vector<WantedHotkey> wanted;
    for (std::size_t slot = 0; slot < set.texts.size(); ++slot)
        if (set.texts[slot])
            wanted.push_back({static_cast<std::int32_t>(slot + 1), *set.texts[slot],
                              fmt::format("\"{}\" hotkey ({})", kHotkeyActionNames[slot], *set.texts[slot])});
    return wanted;
}

// A bind without a hotkey still uses up its position: with binds[1] empty, binds[2] keeps id 102.
std::vector<WantedHotkey> bind_hotkeys(std::span<const OverlayBind> binds) {
    std::vector<WantedHotkey> wanted;
    for (std::size_t i = 0; i < binds.size(); ++i)
        if (!binds[i].hotkey.empty())
            wanted.push_back({kFirstBindHotkeyId + static_cast<std::int32_t>(i), binds[i].hotkey,
                              fmt::format("bind \"{}\" hotkey ({})", binds[i].id, binds[i].hotkey)});
    return wanted;
}

void keep_held(std::span<const WantedHotkey> wanted, std::span<const std::int32_t> ids,
               std::vector<HotkeyRegistration>& held) {
    for (const auto& one : wanted) {
        // A text that was wanted but refused is not ours, and naming it as the holder would
        // mislead.
        if (std::ranges::find(ids, one.id) == ids.end()) continue;
        if (const auto hotkey = parse_hotkey(one.text)) held.push_back({one.id, hotkey->modifiers, hotkey->key, one.holder});
    }
}

void unregister_hotkey_ids(std::vector<std::int32_t>& ids, const CommandContext& context) {
    // The list is cleared even without a service, so no stale id remains in the state.
    if (context.hotkeys != nullptr)
        for (const auto id : ids) context.hotkeys->unregister(context.crosshair_window, id);
    ids.clear();
}

std::vector<std::int32_t> register_hotkey_texts(std::span<const WantedHotkey> hotkeys,
                                                std::span<const HotkeyRegistration> held,
                                                const CommandContext& context) {
    std::vector<HotkeyRegistration> parsed;
    for (const auto& wanted : hotkeys)
        if (const auto hotkey = parse_hotkey(wanted.text))
            parsed.push_back({wanted.id, hotkey->modifiers, hotkey->key, wanted.holder});
    // Tested before the service, so a set with nothing to register does not log a missing one.
    if (parsed.empty()) return {};
    if (context.hotkeys == nullptr) {
        pexlor::log::logger("pexlor_overlay::win")->debug("no hotkey service: {} hotkeys not registered",
                                                          parsed.size());
        return {};
    }
    return register_hotkeys(*context.hotkeys, context.crosshair_window, parsed, held);
}

void apply_hotkeys(OverlayState& state, HotkeySet set, const CommandContext& context) {
    state.hotkeys = std::move(set);
    // The old ids are released first; otherwise a combination kept in the new set would still be
    // taken by its own earlier registration.
    unregister_hotkey_ids(state.hotkey_ids, context);
    std::vector<HotkeyRegistration> held;
    // Binds stay registered while the action set changes. Their ids come from their positions, so
    // state.binds must still be the list that bind_hotkey_ids was registered from.
    keep_held(bind_hotkeys(state.binds), state.bind_hotkey_ids, held);
    state.hotkey_ids = register_hotkey_texts(action_hotkeys(state.hotkeys), held, context);
}

}  // namespace pexlor::overlay
