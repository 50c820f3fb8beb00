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

// The radar's placement and colours: an update of these alone is saved
// later and sent straight to the overlay, since a slider sends many.
bool is_radar_only_audio_key(std::string_view key);
// Keys whose change must reach Equalizer APO's files.
bool is_apo_audio_key(std::string_view key);

inline constexpr std::string_view kApoUnusableMessage =
    "Equalizer APO is not installed, or its config folder is not writable.";

}  // namespace pexlor::desktop
