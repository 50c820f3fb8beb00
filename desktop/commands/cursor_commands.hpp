#pragma once
// The Cursor page: previews of the built-in pointer presets, turning a preset
// or a picked picture into the pointer's design, the pointer sizes Windows
// uses, and putting the Windows pointer back.
#include <nlohmann/json.hpp>

namespace pexlor::desktop {

class CommandCall;

void handle_cursor_presets(CommandCall& call);
void handle_cursor_preset_to_profile(CommandCall& call);
void handle_cursor_import_image(CommandCall& call);
void handle_cursor_metrics(CommandCall& call);
void handle_cursor_restore(CommandCall& call);

// The four preset previews, or an object whose `error` holds the message.
nlohmann::json cursor_preset_previews();

}  // namespace pexlor::desktop
