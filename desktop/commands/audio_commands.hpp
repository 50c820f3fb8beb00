#pragma once
// The audio status, the radar switch, the Radar page's presence, the latest
// analysed frame, and changes to the `audio` settings section.
#include <string_view>

namespace pexlor::desktop {

class CommandCall;

void handle_audio_status(CommandCall& call);
void handle_audio_refresh_status(CommandCall& call);
void handle_audio_set_overlay(CommandCall& call);
void handle_audio_set_view_active(CommandCall& call);
void handle_audio_latest_frame(CommandCall& call);
void handle_audio_update(CommandCall& call);


inline constexpr std::string_view kApoUnusableMessage =
    "Equalizer APO is not installed, or its config folder is not writable.";

}  // namespace pexlor::desktop
