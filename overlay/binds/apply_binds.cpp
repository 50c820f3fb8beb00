#include "overlay/binds/apply_binds.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "overlay/hotkeys/apply_hotkeys.hpp"

namespace pexlor::overlay {

void apply_binds(OverlayState& state, std::vector<OverlayBind> binds, const CommandContext& context) {
    state.binds = std::move(binds);
    unregister_hotkey_ids(state.bind_hotkey_ids, context);
    for (std::size_t i = 0; i < state.binds.size(); ++i) {
        if (state.binds[i].hotkey.empty()) continue;
        const std::pair<std::int32_t, std::string> one{static_cast<std::int32_t>(100 + i), state.binds[i].hotkey};
        for (const auto id : register_hotkey_texts({&one, 1}, context)) state.bind_hotkey_ids.push_back(id);
    }
    if (state.showing_bind && state.showing_bind->index >= state.binds.size()) state.showing_bind.reset();
}

void trigger_bind(OverlayState& state, const std::string& id, std::chrono::steady_clock::time_point now) {
    const auto found = std::find_if(state.binds.begin(), state.binds.end(), [&](const auto& b) { return b.id == id; });
    if (found == state.binds.end() || found->kind == BindKind::sound) return;
    state.showing_bind = ShowingBind{static_cast<std::size_t>(found - state.binds.begin()), 0, 0.0, now};
}

}  // namespace pexlor::overlay
