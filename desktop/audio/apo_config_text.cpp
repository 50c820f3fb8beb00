/*
 * Turns the audio settings into the text of an Equalizer APO configuration. The text starts with
 * one equaliser curve, custom or preset, and each enabled extra appends its own block: spatial,
 * boost, tinnitus, then limiter. The order matters because the filters work on the signal from top
 * to bottom, so the limiter sees what all the others have done. Only a custom curve that fails its
 * checks gives an error.
 */
#include "desktop/audio/apo_config_text.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

namespace pexlor::desktop::audio {
namespace {

// The id is compared with the stored profile and the name goes into the heading. Gains are in dB,
// one for each entry of kBands in the same order.
struct EqPreset {
    std::string_view id;
    std::string_view name;
    std::int32_t preamp;
    std::array<std::int32_t, 10> gains;
};

// The flat preset must stay at index 3, since generate_apo_config takes its fallback from there.
constexpr EqPreset kPresets[] = {
    {"footsteps", "Footstep Focus", -2, {0, 0, 0, 0, 0, 3, 5, 4, 1, 0}},
    {"combat", "Combat Clarity", -2, {0, 0, 0, 4, 1, 0, 5, 2, 0, 0}},
    {"spatial", "Spatial Awareness", -2, {0, 0, 0, 1, 2, 3, 4, 3, 1, 0}},
    {"off", "Flat", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

constexpr std::array<int, 10> kBands = {20, 50, 100, 250, 500, 1000, 2000, 4000, 8000, 16000};

constexpr std::string_view kSpatialBlock =
    "# Pexlor Audio - Spatial Widening\n"
    "# HRTF-inspired processing for enhanced positional audio\n"
    "# Widens stereo image and adds subtle directional cues\n"
    "\n"
    "# Step 1: Create mid (center) and side (difference) channels\n"
    "Copy: M=0.5*L+0.5*R S=0.5*L-0.5*R\n"
    "\n"
    "# Step 2: Boost side channel for wider stereo (more L/R separation)\n"
    "Channel: S\n"
    "Preamp: 3 dB\n"
    "Filter: ON HSC Fc 2000 Hz 2 dB\n"
    "\n"
    "# Step 3: Add subtle crossfeed with delay (simulates head shadow)\n"
    "Copy: L_cross=R R_cross=L\n"
    "Channel: L_cross R_cross\n"
    "Preamp: -12 dB\n"
    "Delay: 0.3 ms\n"
    "Filter: ON LP Fc 1500 Hz\n"
    "\n"
    "# Step 4: Reconstruct stereo with enhanced side + crossfeed\n"
    "Copy: L=M+S+L_cross R=M-S+R_cross\n"
    "\n"
    "# Step 5: Subtle high-frequency boost on sides\n"
    "Channel: L R\n"
    "Filter: ON HSC Fc 6000 Hz 1 dB\n";

constexpr std::string_view kTinnitusBlock =
    "# Pexlor Audio - Tinnitus Prevention\n"
    "# Protects ears from frequencies that cause hearing fatigue and tinnitus\n"
    "\n"
    "Filter: ON HSC Fc 8000 Hz -3 dB\n"
    "Filter: ON HSC Fc 12000 Hz -5 dB\n"
    "Filter: ON PK Fc 4500 Hz Gain -2 dB Q 2\n"
    "Filter: ON PK Fc 5500 Hz Gain -2 dB Q 2\n"
    "Filter: ON HP Fc 3000 Hz\n"
    "Compressor: Threshold -15 dB, Ratio 4, Attack 1 ms, Release 50 ms, Knee 3 dB\n"
    "Filter: ON LP Fc 20000 Hz\n"
    "Compressor: Threshold -3 dB, Ratio 20, Attack 1 ms, Release 30 ms, Knee 2 dB\n";

// Reads one gain for each of the ten bands without checking the length, so the caller must pass at
// least ten.
void add_curve(std::string& text, std::string_view title, std::int32_t preamp, std::span<const std::int32_t> gains) {
    text += fmt::format("# Pexlor Audio - {}\nPreamp: {} dB\nGraphicEQ:", title, preamp);
    // The footsteps preset gives "GraphicEQ: 20 0; 50 0; 100 0; 250 0; 500 0; 1000 3; 2000 5; 4000
    // 4; 8000 1; 16000 0".
    for (std::size_t band = 0; band < kBands.size(); ++band)
        text += fmt::format("{} {} {}", band == 0 ? "" : ";", kBands[band], gains[band]);
    text += '\n';
}

}  // namespace

// Limits are inclusive: a preamp of -12 or 6 passes, 7 does not. The first broken rule decides the
// message.
std::expected<void, std::string> validate_custom_eq(std::int32_t preamp, std::span<const std::int32_t> gains) {
    if (gains.size() != 10) return std::unexpected(std::string("A custom EQ needs exactly 10 band gains."));
    if (preamp < -12 || preamp > 6) return std::unexpected(std::string("The custom preamp must be between -12 and +6 dB."));
    if (std::ranges::any_of(gains, [](std::int32_t gain) { return gain < -12 || gain > 12; }))
        return std::unexpected(std::string("Custom EQ gains must be between -12 and +12 dB."));
    return {};
}

std::expected<std::string, std::string> generate_apo_config(const core::AudioSettings& audio) {
    std::string text = "# Pexlor Audio - generated configuration\n";
    if (audio.profile == "custom") {
        // Must come before add_curve, which relies on the ten gains. Out-of-range custom values
        // are refused, whereas the boost and limiter levels below are clamped.
        if (auto valid = validate_custom_eq(audio.customPreamp, audio.customGains); !valid)
            return std::unexpected(std::move(valid.error()));
        add_curve(text, "Custom EQ", audio.customPreamp, audio.customGains);
    } else {
        // A profile id that matches no preset ends up flat instead of failing.
        const auto* preset = &kPresets[3];
        for (const auto& candidate : kPresets)
            if (candidate.id == audio.profile) preset = &candidate;
        add_curve(text, preset->name, preset->preamp, preset->gains);
    }
    if (audio.spatialEnabled) (text += '\n') += kSpatialBlock;
    // A hand-edited store can hold any level; the audio path only ever gets the normaliser's range.
    if (audio.boostEnabled)
        text += fmt::format(
            "\n# Pexlor Audio - Boost Quiet Sounds\n"
            "# Compresses loud sounds, then boosts overall level\n"
            "# Result: footsteps/reloads become audible, explosions stay controlled\n"
            "Compressor: Threshold -15 dB, Ratio 4, Attack 8 ms, Release 150 ms, Knee 6 dB\n"
            "Preamp: {} dB\n",
            core::clamp_boost_db(audio.boostDb));
    if (audio.tinnitusEnabled) (text += '\n') += kTinnitusBlock;
    if (audio.limiterEnabled) {
        // Clamped once, so the comment line and the compressor line in the text show the same
        // threshold.
        const auto limit = core::clamp_limiter_db(audio.limiterDb);
        text += fmt::format(
            "\n# Pexlor Audio - Loudness Limiter\n"
            "# Protects ears from loud peaks (gunshots, explosions) without distortion\n"
            "# Threshold: {}dB | Smooth knee prevents harsh artifacts\n"
            "Compressor: Threshold {} dB, Ratio 20, Attack 3 ms, Release 25 ms, Knee 4 dB\n",
            limit, limit);
    }
    return text;
}

}  // namespace pexlor::desktop::audio
