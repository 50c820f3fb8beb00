#pragma once
// The hotkey pop-ups: saving and deleting binds, adding a picture or sound
// bind from a file the user picks, playing one as a test and previewing its
// picture. Asset names come from the page, so they reach the assets folder
// only through the store's asset routines, which take one plain file name.
#include <string_view>

namespace pexlor::desktop {

class CommandCall;

void handle_bind_save(CommandCall& call);
void handle_bind_delete(CommandCall& call);
void handle_bind_add_image(CommandCall& call);
void handle_bind_add_sound(CommandCall& call);
void handle_bind_trigger(CommandCall& call);
void handle_bind_preview(CommandCall& call);

// By the asset name's last extension, lower case only; image/png otherwise.
std::string_view bind_preview_mime(std::string_view asset_name);

}  // namespace pexlor::desktop
