/*
 * Converts the audio section to and from a JSON object by walking the codec tables, so reading and
 * writing share one set of keys. The AudioSettings overloads in settings_codec only forward to the
 * two public functions, so a nested audio section met through a table row passes the same depth
 * check as a direct call. Reading fills a local record, which the caller receives only when the
 * whole section was accepted.
 */
#include "core/store/audio_settings_value.hpp"

#include "core/store/audio_settings_codec.hpp"
#include "core/store/settings_value_depth.hpp"

namespace pexlor::core {

namespace settings_codec {

// Builds the list aside and moves it in last, so one bad element leaves the field as it was. An
// empty array is valid and clears the list.
Result<void> value_into(const nlohmann::json& value, std::vector<AudioCustomProfile>& field) {
    if (!value.is_array()) return std::unexpected(json::invalid_type(json::describe(value), json::expect_sequence));
    std::vector<AudioCustomProfile> profiles;
    profiles.reserve(value.size());
    for (const auto& element : value) {
        AudioCustomProfile profile;
        if (auto ok = section_from_value(element, custom_profile_codecs, custom_profile_expecting, profile); !ok)
            return ok;
        profiles.push_back(std::move(profile));
    }
    field = std::move(profiles);
    return {};
}

nlohmann::json to_value(const std::vector<AudioCustomProfile>& value) {
    nlohmann::json array = nlohmann::json::array();
    for (const AudioCustomProfile& profile : value) array.push_back(section_to_value(custom_profile_codecs, profile));
    return array;
}

Result<void> value_into(const nlohmann::json& value, AudioSettings& field) {
    return json::assign(field, audio_settings_from_value(value));
}

nlohmann::json to_value(const AudioSettings& value) { return serialize_audio_settings(value); }

}  // namespace settings_codec

std::expected<AudioSettings, std::string> audio_settings_from_value(const nlohmann::json& value) {
    // The section goes into the store text; refuse what it could not read back.
    if (auto ok = check_store_depth(value, audio_store_level); !ok) return std::unexpected(std::move(ok.error()));
    // Starts from the defaults, so a member that no key in the object sets keeps its default
    // value.
    AudioSettings audio = default_audio_settings();
    if (auto ok = settings_codec::section_from_value(value, settings_codec::audio_codecs,
                                                     settings_codec::audio_expecting, audio);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return audio;
}

nlohmann::json serialize_audio_settings(const AudioSettings& audio) {
    return settings_codec::section_to_value(settings_codec::audio_codecs, audio);
}

}  // namespace pexlor::core
