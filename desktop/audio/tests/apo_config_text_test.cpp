/*
 * Pins the exact text that generate_apo_config produces from audio settings: the curve for each
 * profile, the custom curve and its limits, and the optional effect blocks after it. Each test
 * starts from with_profile, changes a few fields and compares whole texts, single lines or byte
 * counts. A change of wording, spacing or block order in the generator therefore fails here and
 * must be made in both places.
 */
#include "desktop/audio/apo_config_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pexlor::desktop::audio {
namespace apo_config_text_test {
namespace {

// Only text closed by a newline counts as a line, so an unfinished tail is dropped. Empty lines
// are kept, because the block positions below count them: "a\n\n" gives "a" and "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (auto at = text.find('\n'); at != std::string::npos; from = at + 1, at = text.find('\n', from))
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// A failure becomes marked text, so a comparison shows the message instead of reading a value that
// is not there.
std::string generated(const core::AudioSettings& audio) {
    auto text = generate_apo_config(audio);
    return text ? *text : "<error: " + text.error() + ">";
}

// The other fields keep their defaults. The whole-text comparisons hold only while those defaults
// leave the effect blocks off.
core::AudioSettings with_profile(std::string profile) {
    core::AudioSettings audio;
    audio.profile = std::move(profile);
    return audio;
}

// The profile word is matched exactly. "Footsteps" with a capital, an unknown word and an empty
// one all give the flat curve and no error.
TEST(ApoConfigText, CurvesByProfileWord) {
    const std::string flat = "# Pexlor Audio - generated configuration\n# Pexlor Audio - Flat\nPreamp: 0 dB\n"
                             "GraphicEQ: 20 0; 50 0; 100 0; 250 0; 500 0; 1000 0; 2000 0; 4000 0; 8000 0; 16000 0\n";
    const struct {
        std::string profile;
        std::string text;
    } cases[] = {
        {"off", flat},
        {"", flat},
        {"Footsteps", flat},
        {"loud", flat},
        {"combat",
         "# Pexlor Audio - generated configuration\n# Pexlor Audio - Combat Clarity\nPreamp: -2 dB\n"
         "GraphicEQ: 20 0; 50 0; 100 0; 250 4; 500 1; 1000 0; 2000 5; 4000 2; 8000 0; 16000 0\n"},
        {"footsteps",
         "# Pexlor Audio - generated configuration\n# Pexlor Audio - Footstep Focus\nPreamp: -2 dB\n"
         "GraphicEQ: 20 0; 50 0; 100 0; 250 0; 500 0; 1000 3; 2000 5; 4000 4; 8000 1; 16000 0\n"},
        {"spatial",
         "# Pexlor Audio - generated configuration\n# Pexlor Audio - Spatial Awareness\nPreamp: -2 dB\n"
         "GraphicEQ: 20 0; 50 0; 100 0; 250 1; 500 2; 1000 3; 2000 4; 4000 3; 8000 1; 16000 0\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(generated(with_profile(c.profile)), c.text) << c.profile;
}

TEST(ApoConfigText, CustomCurveIsWrittenWithoutPlusSigns) {
    auto audio = with_profile("custom");
    audio.customPreamp = -12;
    // Ten different values, so a gain written against the wrong frequency shows up; both limits,
    // -12 and 12, are among them.
    audio.customGains = {-12, 12, 0, 1, -1, 2, -2, 3, -3, 6};
    EXPECT_EQ(generated(audio),
              "# Pexlor Audio - generated configuration\n# Pexlor Audio - Custom EQ\nPreamp: -12 dB\n"
              "GraphicEQ: 20 -12; 50 12; 100 0; 250 1; 500 -1; 1000 2; 2000 -2; 4000 3; 8000 -3; 16000 6\n");
}

// The rules are checked in the order count, preamp, gains, and the first one broken gives the
// message. Nine gains with preamp 99 report the count; preamp 7 with gains of 13 reports the
// preamp.
TEST(ApoConfigText, CustomCurveRulesInOrder) {
    const std::string count = "A custom EQ needs exactly 10 band gains.";
    const std::string preamp = "The custom preamp must be between -12 and +6 dB.";
    const std::string gain = "Custom EQ gains must be between -12 and +12 dB.";
    const struct {
        std::int32_t preamp;
        std::vector<std::int32_t> gains;
        std::string message;  // empty: valid
    } cases[] = {
        {0, std::vector<std::int32_t>(9, 0), count},
        {99, std::vector<std::int32_t>(9, 0), count},
        {0, std::vector<std::int32_t>(11, 0), count},
        {6, std::vector<std::int32_t>(10, 0), ""},
        {-12, std::vector<std::int32_t>(10, 0), ""},
        {7, std::vector<std::int32_t>(10, 0), preamp},
        {-13, std::vector<std::int32_t>(10, 0), preamp},
        {7, std::vector<std::int32_t>(10, 13), preamp},
        {0, {12, -12, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 13}, gain},
        {0, {-13, 0, 0, 0, 0, 0, 0, 0, 0, 0}, gain},
    };
    for (const auto& c : cases) {
        const auto valid = validate_custom_eq(c.preamp, c.gains);
        EXPECT_EQ(valid ? "" : valid.error(), c.message) << c.preamp << " with " << c.gains.size() << " gains";
        // The generator must refuse the same input with the same message, so a caller that skips
        // validate_custom_eq still gets no text for a bad curve.
        auto audio = with_profile("custom");
        audio.customPreamp = c.preamp;
        audio.customGains = c.gains;
        const auto text = generate_apo_config(audio);
        EXPECT_EQ(text ? "" : text.error(), c.message);
    }
}

TEST(ApoConfigText, EffectBlocksFollowInFixedOrder) {
    auto audio = with_profile("combat");
    audio.spatialEnabled = audio.boostEnabled = audio.tinnitusEnabled = audio.limiterEnabled = true;
    audio.boostDb = 6;
    audio.limiterDb = -6;
    const auto text = generated(audio);
    // The limiter's compressor line has to close the text, newline included, with nothing after
    // it.
    ASSERT_TRUE(text.ends_with("Knee 4 dB\n")) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto lines = lines_of(text);
    // Gives the index of the first equal line, or the number of lines when there is none.
    const auto at = [&](std::string_view line) {
        return std::ranges::find(lines, line) - lines.begin();
    };
    const auto spatial = at("# Pexlor Audio - Spatial Widening");
    const auto boost = at("# Pexlor Audio - Boost Quiet Sounds");
    const auto tinnitus = at("# Pexlor Audio - Tinnitus Prevention");
    const auto limiter = at("# Pexlor Audio - Loudness Limiter");
    EXPECT_EQ(spatial, 5);  // after the four curve lines and one empty line
    // Each step is the block's line count plus one separating empty line: spatial at 5, boost at
    // 31, tinnitus at 37, limiter at 49.
    EXPECT_EQ(boost, spatial + 25 + 1);
    EXPECT_EQ(tinnitus, boost + 5 + 1);
    EXPECT_EQ(limiter, tinnitus + 11 + 1);
    for (const auto block : {spatial, boost, tinnitus, limiter}) EXPECT_EQ(lines[block - 1], "");
    // Boost is five lines long, so offset 4 is its last line.
    EXPECT_EQ(lines[boost + 4], "Preamp: 6 dB");
    EXPECT_EQ(lines[limiter + 2], "# Threshold: -6dB | Smooth knee prevents harsh artifacts");
    EXPECT_EQ(lines[limiter + 3], "Compressor: Threshold -6 dB, Ratio 20, Attack 3 ms, Release 25 ms, Knee 4 dB");
}

TEST(ApoConfigText, FixedBlocksHaveTheirExactSizes) {
    const auto curve = generated(with_profile("off"));
    // Generates the flat curve with one effect switched on and takes off the curve's own bytes,
    // which leaves the size of that block alone.
    const auto block_bytes = [&](auto set) {
        auto audio = with_profile("off");
        set(audio);
        return generated(audio).size() - curve.size() - 1;  // less the empty line before it
    };
    EXPECT_EQ(block_bytes([](core::AudioSettings& a) { a.spatialEnabled = true; }), 725u);
    EXPECT_EQ(block_bytes([](core::AudioSettings& a) { a.tinnitusEnabled = true; }), 461u);
}

// Levels outside the range are pulled to the nearest limit, not refused as custom gains are. Boost
// is held to 0 to 24 and the limiter to -24 to 0: 60 becomes 24, -99 becomes -24, and the last
// row's limits pass unchanged.
TEST(ApoConfigText, LevelsAreClampedToTheNormalisersRange) {
    const struct {
        std::int32_t boost, limiter;
        std::string boost_line, limiter_line;
    } cases[] = {
        {60, 10, "Preamp: 24 dB", "# Threshold: 0dB | Smooth knee prevents harsh artifacts"},
        {-5, -99, "Preamp: 0 dB", "# Threshold: -24dB | Smooth knee prevents harsh artifacts"},
        {24, -24, "Preamp: 24 dB", "# Threshold: -24dB | Smooth knee prevents harsh artifacts"},
    };
    for (const auto& c : cases) {
        auto audio = with_profile("off");
        audio.boostEnabled = audio.limiterEnabled = true;
        audio.boostDb = c.boost;
        audio.limiterDb = c.limiter;
        const auto lines = lines_of(generated(audio));
        EXPECT_NE(std::ranges::find(lines, c.boost_line), lines.end()) << c.boost;
        EXPECT_NE(std::ranges::find(lines, c.limiter_line), lines.end()) << c.limiter;
    }
}

}  // namespace
}  // namespace apo_config_text_test
}  // namespace pexlor::desktop::audio
