#pragma once
// The Equalizer APO commands: enhancement on and off, profiles, custom
// curves and effects, the saved curves, the folder and the configurator,
// and the playback-device list.
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/audio/apo_ports.hpp"

namespace pexlor::desktop {

class CommandCall;
class Shell;

inline constexpr std::size_t kMaxCustomProfiles = 100;

// The answer object of audio_save_custom_profile.
nlohmann::json save_custom_eq_profile(Shell& shell, const std::string& name, std::int32_t preamp,
                                      std::span<const std::int32_t> gains);

// The program's final path (links resolved) lies inside a Program Files folder.
bool in_protected_folder(const audio::ApoPorts& apo, const std::string& program);

void handle_audio_list_devices(CommandCall& call);
void handle_audio_set_enabled(CommandCall& call);
void handle_audio_apply_profile(CommandCall& call);
void handle_audio_apply_custom(CommandCall& call);
void handle_audio_save_custom_profile(CommandCall& call);
void handle_audio_delete_custom_profile(CommandCall& call);
void handle_audio_set_effect(CommandCall& call);
void handle_audio_disable_and_restore(CommandCall& call);
void handle_audio_open_config_folder(CommandCall& call);
void handle_audio_open_configurator(CommandCall& call);

}  // namespace pexlor::desktop
