#pragma once
// The rows of the audio records, shared by their text and value forms.
#include "core/store/field_codec.hpp"

namespace pexlor::core::settings_codec {

inline constexpr std::array custom_profile_codecs{
    field<&AudioCustomProfile::name>("name"),
    field<&AudioCustomProfile::preamp>("preamp"),
    field<&AudioCustomProfile::gains>("gains"),
};

inline constexpr std::array audio_codecs{
    field<&AudioSettings::enabled>("enabled"),
    field<&AudioSettings::overlayEnabled>("overlayEnabled"),
    field<&AudioSettings::profile>("profile"),
    field<&AudioSettings::customPreamp>("customPreamp"),
    field<&AudioSettings::customGains>("customGains"),
    field<&AudioSettings::customProfiles>("customProfiles"),
    field<&AudioSettings::limiterEnabled>("limiterEnabled"),
    field<&AudioSettings::limiterDb>("limiterDb"),
    field<&AudioSettings::boostEnabled>("boostEnabled"),
    field<&AudioSettings::boostDb>("boostDb"),
    field<&AudioSettings::spatialEnabled>("spatialEnabled"),
    field<&AudioSettings::tinnitusEnabled>("tinnitusEnabled"),
    field<&AudioSettings::overlayPosX>("overlayPosX"),
    field<&AudioSettings::overlayPosY>("overlayPosY"),
    field<&AudioSettings::overlaySize>("overlaySize"),
    field<&AudioSettings::overlayOpacity>("overlayOpacity"),
    field<&AudioSettings::overlayStyle>("overlayStyle"),
    field<&AudioSettings::overlaySlices>("overlaySlices"),
    field<&AudioSettings::overlaySectorBars>("overlaySectorBars"),
    field<&AudioSettings::overlayPlacement>("overlayPlacement"),
    field<&AudioSettings::overlayColor>("overlayColor"),
    field<&AudioSettings::overlayAccentColor>("overlayAccentColor"),
    field<&AudioSettings::overlayCenterDot>("overlayCenterDot"),
    field<&AudioSettings::overlayShowLabels>("overlayShowLabels"),
    field<&AudioSettings::hotkeyAudio>("hotkeyAudio"),
    field<&AudioSettings::pendingRestore>("pendingRestore"),
};

inline constexpr std::string_view audio_expecting = "struct AudioSettings";
inline constexpr std::string_view custom_profile_expecting = "struct AudioCustomProfile";

}  // namespace pexlor::core::settings_codec
