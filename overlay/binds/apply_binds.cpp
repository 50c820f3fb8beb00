/*
 * Replaces the overlay's binds and their hotkeys, or marks one bind as showing by its index in
 * state.binds.
 */
#include "overlay/binds/apply_binds.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "overlay/hotkeys/apply_hotkeys.hpp"

namespace pexlor::overlay {

// One at a time, so one bind refused does not hold back the others.
void apply_binds(OverlayState& state, std::vector<OverlayBind> binds, const CommandContext& context) {
    state.binds = std::move(binds);
    unregister_hotkey_ids(state.bind_hotkey_ids, context);
    std::vector<HotkeyRegistration> held;
    // The action hotkeys go into held first and each bind adds its own, so every registration is
    // made with the earlier holders known.
    keep_held(action_hotkeys(state.hotkeys), state.hotkey_ids, held);
    for (const auto& one : bind_hotkeys(state.binds)) {
        const auto ids = register_hotkey_texts({&one, 1}, held, context);
        keep_held({&one, 1}, ids, held);
        state.bind_hotkey_ids.insert(state.bind_hotkey_ids.end(), ids.begin(), ids.end());
    }
    // With 3 binds left, index 3 is reset; index 2 stays, even if another bind now sits there.
    if (state.showing_bind && state.showing_bind->index >= state.binds.size()) state.showing_bind.reset();
}

void trigger_bind(OverlayState& state, const std::string& id, std::chrono::steady_clock::time_point now) {
    const auto found = std::find_if(state.binds.begin(), state.binds.end(), [&](const auto& b) { return b.id == id; });
    if (found == state.binds.end() || found->kind == BindKind::sound) return;
    // A repeated trigger overwrites the running one, so the time starts again from now.
    state.showing_bind = ShowingBind{static_cast<std::size_t>(found - state.binds.begin()), 0, 0.0, now};
}

}  // namespace pexlor::overlay
