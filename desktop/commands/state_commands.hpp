#pragma once
// The page's view of the native state and its top-level settings:
// state_get, settings_update, overlay_set_visible, overlay_toggle and
// magnifier_list_sources.
#include <string_view>

namespace pexlor::desktop {

class CommandCall;

void handle_state_get(CommandCall& call);
void handle_settings_update(CommandCall& call);
void handle_overlay_set_visible(CommandCall& call);
void handle_overlay_toggle(CommandCall& call);
void handle_magnifier_list_sources(CommandCall& call);

// The 28 settings keys that change only what the overlay draws, never the
// hotkeys: a settings update made of them alone leaves the hotkeys registered.
bool is_live_settings_key(std::string_view key);

}  // namespace pexlor::desktop
