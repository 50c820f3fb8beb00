#pragma once
// The `audio` section as a JSON value, as the settings window sends and
// receives it.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/store/audio_settings.hpp"

namespace pexlor::core {

// Same acceptance and texts as the store-text reader, without positions;
// members are taken in the object's key order. A member that would nest
// deeper than the store text can read back (the section is its level 3) is
// refused too.
std::expected<AudioSettings, std::string> audio_settings_from_value(const nlohmann::json& value);

// The section as an object (keys sorted); integers as integers, floats as
// floats, a non-finite float as null; saved curves and both extras included.
nlohmann::json serialize_audio_settings(const AudioSettings& audio);

}  // namespace pexlor::core
