/*
 * Brings audio settings of any content into the values the store allows. Nothing is rejected as a
 * whole: numbers are clamped, unknown words and counts fall back to a default, and saved curves
 * are cleaned one by one. The ranges and word lists come from the shared headers, so a change
 * there takes effect here too.
 */
#include <algorithm>
#include <array>

#include "core/common/white_space.hpp"
#include "core/raster/color.hpp"
#include "core/store/audio_settings.hpp"
#include "core/store/setting_bounds.hpp"

namespace pexlor::core {

namespace {

constexpr std::size_t band_count = 10;
constexpr std::size_t max_custom_profiles = 100;

template <class T, std::size_t N>
constexpr bool is_one_of(const T& value, const std::array<T, N>& choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// A gain belongs to its band by position, so a list of the wrong length is neither padded nor cut:
// nine gains give ten zeros, not nine gains and a zero.
std::vector<std::int32_t> normalized_gains(std::vector<std::int32_t> gains) {
    if (gains.size() != band_count) return std::vector<std::int32_t>(band_count, 0);
    for (std::int32_t& gain : gains) gain = clamp_to_bounds(gain, setting_bounds_of("audio.customGains"));
    return gains;
}

// These defaults replace counts that are not in the lists, so they must be in the lists
// themselves; the build stops if an edit breaks that.
static_assert(is_one_of(default_radar_slices, radar_slice_counts));
static_assert(is_one_of(default_radar_sector_bars, radar_sector_bar_counts));

}  // namespace

// A name of nothing but white space comes back empty. It is left to the caller to decide what
// happens to such a curve.
AudioCustomProfile normalize_custom_profile(AudioCustomProfile profile) {
    profile.name = std::string(trim_white_space(profile.name));
    profile.preamp = clamp_to_bounds(profile.preamp, setting_bounds_of("audio.customPreamp"));
    profile.gains = normalized_gains(std::move(profile.gains));
    return profile;
}

AudioSettings normalize_audio_settings(AudioSettings audio) {
    // The text is wrapped in a view because is_one_of needs the value and the list to have the
    // same type. The fallback is the first word, so the list's order matters.
    if (!is_one_of(std::string_view(audio.profile), audio_profile_words))
        audio.profile = audio_profile_words.front();
    audio.customPreamp = clamp_to_bounds(audio.customPreamp, setting_bounds_of("audio.customPreamp"));
    audio.customGains = normalized_gains(std::move(audio.customGains));

    // The limit counts curves that are kept, so nameless ones use up no place: of 105 curves with
    // 5 nameless at the front, the other 100 stay. Curves with equal names are all kept.
    std::vector<AudioCustomProfile> kept;
    for (AudioCustomProfile& profile : audio.customProfiles) {
        if (kept.size() == max_custom_profiles) break;
        AudioCustomProfile normalized = normalize_custom_profile(std::move(profile));
        if (!normalized.name.empty()) kept.push_back(std::move(normalized));
    }
    audio.customProfiles = std::move(kept);

    audio.limiterDb = clamp_limiter_db(audio.limiterDb);
    audio.boostDb = clamp_boost_db(audio.boostDb);
    audio.overlayPosX = clamp_to_bounds(audio.overlayPosX, setting_bounds_of("audio.overlayPosX"));
    audio.overlayPosY = clamp_to_bounds(audio.overlayPosY, setting_bounds_of("audio.overlayPosY"));
    audio.overlaySize = clamp_to_bounds(audio.overlaySize, setting_bounds_of("audio.overlaySize"));
    audio.overlayOpacity = clamp_to_bounds(audio.overlayOpacity, setting_bounds_of("audio.overlayOpacity"));
    if (!is_one_of(std::string_view(audio.overlayStyle), radar_style_words))
        audio.overlayStyle = radar_style_words.front();
    // Not rounded to the nearest count: 15 slices become 12, the default, and not 16.
    if (!is_one_of(audio.overlaySlices, radar_slice_counts)) audio.overlaySlices = default_radar_slices;
    if (!is_one_of(audio.overlaySectorBars, radar_sector_bar_counts))
        audio.overlaySectorBars = default_radar_sector_bars;
    if (audio.overlayPlacement != "around_crosshair") audio.overlayPlacement = "floating";
    // Parsing serves only as a test; a colour that parses keeps its spelling.
    if (!parse_hex_color(audio.overlayColor)) audio.overlayColor = "#ffffff";
    if (!parse_hex_color(audio.overlayAccentColor)) audio.overlayAccentColor = default_radar_accent;
    // Only a blank hotkey is replaced; whether the text names a usable key is not checked here.
    audio.hotkeyAudio = std::string(trim_white_space(audio.hotkeyAudio));
    if (audio.hotkeyAudio.empty()) audio.hotkeyAudio = "Alt+A";
    return audio;
}

}  // namespace pexlor::core
