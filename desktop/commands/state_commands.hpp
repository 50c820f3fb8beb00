#pragma once
// The page's view of the native state and its top-level settings:
// state_get, settings_update, overlay_set_visible, overlay_toggle and
// magnifier_list_sources.
namespace pexlor::desktop {

class CommandCall;

void handle_state_get(CommandCall& call);
void handle_settings_update(CommandCall& call);
void handle_overlay_set_visible(CommandCall& call);
void handle_overlay_toggle(CommandCall& call);
void handle_magnifier_list_sources(CommandCall& call);

}  // namespace pexlor::desktop
