#pragma once
// The `audio` section of the settings: Equalizer APO and the audio radar.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/extra_map.hpp"
#include "core/store/setting_bounds.hpp"

namespace pexlor::core {

struct AudioCustomProfile {
    std::string name;
    std::int32_t preamp = 0;                      // dB
    std::vector<std::int32_t> gains = std::vector<std::int32_t>(10, 0);  // dB, one per band
    ExtraMap extra;

    friend bool operator==(const AudioCustomProfile&, const AudioCustomProfile&) = default;
};

// The limiter's threshold and the boost's gain in dB, kept to what the effects take.
constexpr std::int32_t clamp_limiter_db(std::int32_t db) {
    return clamp_to_bounds(db, setting_bounds_of("audio.limiterDb"));
}
constexpr std::int32_t clamp_boost_db(std::int32_t db) {
    return clamp_to_bounds(db, setting_bounds_of("audio.boostDb"));
}

// The words and counts the store keeps these settings to; the settings
// window gets them through tools/setting_words.

// The sound profiles, the default (no shaping) first.
inline constexpr std::array<std::string_view, 5> audio_profile_words{"off", "footsteps", "combat", "spatial", "custom"};
// The radar's styles, the default first.
inline constexpr std::array<std::string_view, 3> radar_style_words{"radar", "bars", "spectrum"};
// The radar's slice counts and the bars of each slice, in rising order.
inline constexpr std::array<std::uint32_t, 4> radar_slice_counts{4, 8, 12, 16};
inline constexpr std::uint32_t default_radar_slices = 12;
inline constexpr std::array<std::uint32_t, 3> radar_sector_bar_counts{3, 5, 7};
inline constexpr std::uint32_t default_radar_sector_bars = 3;
// The radar's accent colour, also where a stored one does not parse.
inline constexpr std::string_view default_radar_accent = "#5ee5bc";

struct AudioSettings {
    bool enabled = false;
    bool overlayEnabled = false;
    std::string profile{audio_profile_words.front()};
    std::int32_t customPreamp = 0;
    std::vector<std::int32_t> customGains = std::vector<std::int32_t>(10, 0);
    std::vector<AudioCustomProfile> customProfiles;
    bool limiterEnabled = false;
    std::int32_t limiterDb = -6;
    bool boostEnabled = false;
    std::int32_t boostDb = 6;
    bool spatialEnabled = false;
    bool tinnitusEnabled = false;
    double overlayPosX = 0.5;
    double overlayPosY = 0.12;
    double overlaySize = 220.0;
    double overlayOpacity = 0.85;
    std::string overlayStyle{radar_style_words.front()};
    std::uint32_t overlaySlices = default_radar_slices;
    std::uint32_t overlaySectorBars = default_radar_sector_bars;
    std::string overlayPlacement = "floating";
    std::string overlayColor = "#ffffff";
    std::string overlayAccentColor{default_radar_accent};
    bool overlayCenterDot = true;
    bool overlayShowLabels = false;
    std::string hotkeyAudio = "Alt+A";
    bool pendingRestore = false;
    ExtraMap extra;

    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

inline AudioSettings default_audio_settings() { return {}; }

// The section with its word lists, dB ranges, ten gains, at most 100 named
// curves, radar ranges and colours enforced.
AudioSettings normalize_audio_settings(AudioSettings audio);
// Name trimmed; preamp and gains held to the custom curve's bounds, a gain
// list that is not ten long replaced by ten zeros.
AudioCustomProfile normalize_custom_profile(AudioCustomProfile profile);

}  // namespace pexlor::core
