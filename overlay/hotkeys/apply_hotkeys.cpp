#include "overlay/hotkeys/apply_hotkeys.hpp"

#include "overlay/hotkeys/hotkeys.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay {

void unregister_hotkey_ids(std::vector<std::int32_t>& ids, const CommandContext& context) {
    if (context.hotkeys != nullptr)
        for (const auto id : ids) context.hotkeys->unregister(context.crosshair_window, id);
    ids.clear();
}

std::vector<std::int32_t> register_hotkey_texts(std::span<const std::pair<std::int32_t, std::string>> hotkeys,
                                                const CommandContext& context) {
    std::vector<HotkeyRegistration> parsed;
    for (const auto& [id, text] : hotkeys)
        if (const auto hotkey = parse_hotkey(text)) parsed.push_back({id, hotkey->modifiers, hotkey->key});
    if (parsed.empty()) return {};
    if (context.hotkeys == nullptr) {
        pexlor::log::logger("pexlor_overlay::win")->debug("no hotkey service: {} hotkeys not registered",
                                                          parsed.size());
        return {};
    }
    return register_hotkeys(*context.hotkeys, context.crosshair_window, parsed);
}

void apply_hotkeys(OverlayState& state, HotkeySet set, const CommandContext& context) {
    state.hotkeys = std::move(set);
    unregister_hotkey_ids(state.hotkey_ids, context);
    std::vector<std::pair<std::int32_t, std::string>> wanted;
    for (std::size_t slot = 0; slot < state.hotkeys.texts.size(); ++slot)
        if (state.hotkeys.texts[slot]) wanted.emplace_back(static_cast<std::int32_t>(slot + 1), *state.hotkeys.texts[slot]);
    state.hotkey_ids = register_hotkey_texts(wanted, context);
}

}  // namespace pexlor::overlay
