/*
 * Lists the playback devices as JSON, checking each device's Equalizer APO mark against the
 * Shell's own record of whether APO is installed.
 */
#include "desktop/shell/device_list.hpp"

#include "desktop/audio/playback_devices.hpp"

namespace pexlor::desktop {

nlohmann::json audio_list_devices(Shell& shell) {
    auto devices = audio::list_playback_devices(shell.apo);
    if (!devices) return {{"devices", nlohmann::json::array()}, {"error", devices.error()}};
    // Stays false when the status lock is broken, so every device is then shown without APO.
    bool installed = false;
    if (auto status = shell.apo_status.lock_unless_broken()) installed = (*status)->installed;
    auto list = nlohmann::json::array();
    for (auto& device : *devices) {
        // A registry entry left by an uninstalled Equalizer APO processes nothing.
        if (!installed) device.hasApoEnabled = false;
        list.push_back(audio::playback_device_json(device));
    }
    return {{"devices", std::move(list)}};
}

}  // namespace pexlor::desktop
