/*
 * Lists which JSON key belongs to which member of the audio records. The reader and the writer of
 * the store text both work from these tables, so a key is declared once and its place in the table
 * is its place in the written object.
 */
#pragma once
// The rows of the audio records, shared by their text and value forms.
#include "core/store/field_codec.hpp"

namespace pexlor::core::settings_codec {

// The `extra` member has no row, as it holds the keys that no row declares.
inline constexpr std::array custom_profile_codecs{
    field<&AudioCustomProfile::name>("name"),
    field<&AudioCustomProfile::preamp>("preamp"),
    field<&AudioCustomProfile::gains>("gains"),
};

// A new member of AudioSettings needs a row here, or its key would end up in `extra` and the
// member would keep its default. The second argument puts a row into a group: apo_config for
// switches, levels and curve values of the sound, radar_look for position, size, opacity and
// colours. Rows without one, such as customProfiles or overlayStyle, are in neither group.
inline constexpr std::array audio_codecs{
    field<&AudioSettings::enabled>("enabled", apo_config),
    field<&AudioSettings::overlayEnabled>("overlayEnabled"),
    field<&AudioSettings::profile>("profile", apo_config),
    field<&AudioSettings::customPreamp>("customPreamp", apo_config),
    field<&AudioSettings::customGains>("customGains", apo_config),
    field<&AudioSettings::customProfiles>("customProfiles"),
    field<&AudioSettings::limiterEnabled>("limiterEnabled", apo_config),
    field<&AudioSettings::limiterDb>("limiterDb", apo_config),
    field<&AudioSettings::boostEnabled>("boostEnabled", apo_config),
    field<&AudioSettings::boostDb>("boostDb", apo_config),
    field<&AudioSettings::spatialEnabled>("spatialEnabled", apo_config),
    field<&AudioSettings::tinnitusEnabled>("tinnitusEnabled", apo_config),
    field<&AudioSettings::overlayPosX>("overlayPosX", radar_look),
    field<&AudioSettings::overlayPosY>("overlayPosY", radar_look),
    field<&AudioSettings::overlaySize>("overlaySize", radar_look),
    field<&AudioSettings::overlayOpacity>("overlayOpacity", radar_look),
    field<&AudioSettings::overlayStyle>("overlayStyle"),
    field<&AudioSettings::overlaySlices>("overlaySlices"),
    field<&AudioSettings::overlaySectorBars>("overlaySectorBars"),
    field<&AudioSettings::overlayPlacement>("overlayPlacement"),
    field<&AudioSettings::overlayColor>("overlayColor", radar_look),
    field<&AudioSettings::overlayAccentColor>("overlayAccentColor", radar_look),
    field<&AudioSettings::overlayCenterDot>("overlayCenterDot"),
    field<&AudioSettings::overlayShowLabels>("overlayShowLabels"),
    field<&AudioSettings::hotkeyAudio>("hotkeyAudio"),
    field<&AudioSettings::pendingRestore>("pendingRestore"),
};

// These names go into the record shapes that the readers are given.
inline constexpr std::string_view audio_expecting = "struct AudioSettings";
inline constexpr std::string_view custom_profile_expecting = "struct AudioCustomProfile";

}  // namespace pexlor::core::settings_codec
