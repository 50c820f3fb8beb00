#pragma once
// The machine's playback devices for the settings window: kind, default and
// active state, and whether Equalizer APO is enabled on them. Built fresh
// for every request; nothing is logged.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/audio/apo_ports.hpp"

namespace pexlor::desktop::audio {

struct PlaybackDevice {
    std::string id;
    std::string name;
    std::string deviceName;
    std::string deviceType;
    bool isActive = true;
    bool isDefault = false;
    bool hasApoEnabled = false;

    friend bool operator==(const PlaybackDevice&, const PlaybackDevice&) = default;
};

std::string_view trim_guid_braces(std::string_view text);
// Text trimmed of white space and braces against a braced constant; ASCII letters without regard to case.
bool guid_eq_ignore_case(std::string_view text, std::string_view guid);
// The first keyword found in "name deviceName", ASCII lower-cased.
std::string device_type(std::string_view name, std::string_view device_name);
// Default first, then active, then by the full Unicode lower case of the name.
bool compare_playback_devices(const PlaybackDevice& a, const PlaybackDevice& b);
// The endpoint's FxProperties name one of Equalizer APO's effect classes.
bool has_apo_enabled(RegistryPort& registry, std::string_view endpoint_id);

// Sorted; hasApoEnabled as the registry says (the caller clears it when
// Equalizer APO is not installed). The message when the endpoints cannot be listed.
std::expected<std::vector<PlaybackDevice>, std::string> list_playback_devices(const ApoPorts& ports);

nlohmann::json playback_device_json(const PlaybackDevice& device);

}  // namespace pexlor::desktop::audio
