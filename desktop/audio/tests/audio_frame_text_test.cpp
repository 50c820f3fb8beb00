/*
 * Checks the JSON text made for an audio frame: its key order, its compact form and the way its
 * floats are written. The whole-frame tests fill an AudioFrame, turn it into text and examine that
 * text both as raw characters and after parsing. The float test calls append_float32 directly with
 * single values.
 */
#include "desktop/audio/audio_frame_text.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pexlor::desktop::audio {
namespace audio_frame_text_test {
namespace {

TEST(AudioFrameText, KeysInFieldOrderWithoutBlanks) {
    overlay::AudioFrame frame;
    frame.running = true;
    frame.left[3] = -12.5f;
    frame.direction = -0.2f;
    frame.energy = 0.055291f;
    frame.leftTexture = 0.1f;
    // The largest 64-bit value: passing it through a double would round it, so this shows that seq
    // is written as an integer.
    frame.seq = 18446744073709551615u;
    const auto text = audio_frame_text(frame);
    EXPECT_EQ(text.find_first_of(" \n\t\r"), std::string::npos);

    // ordered_json keeps the keys as they stand in the text; the plain json type would sort them
    // and hide a wrong order.
    const auto value = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : value.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"running", "left", "right", "direction", "energy", "leftThud", "rightThud",
                                              "leftTexture", "rightTexture", "leftSnap", "rightSnap", "seq"}));
    EXPECT_EQ(value["left"].size(), 128u);
    EXPECT_EQ(value["right"].size(), 128u);
    EXPECT_EQ(value["left"][3].get<float>(), -12.5f);
    EXPECT_EQ(value["energy"].get<float>(), 0.055291f);
    EXPECT_EQ(value["seq"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_TRUE(text.starts_with(R"({"running":true,"left":[-80.0,-80.0,-80.0,-12.5,-80.0,)")) << text.substr(0, 60);
    EXPECT_NE(text.find(R"("direction":-0.2,"energy":0.055291,"leftThud":0.0,)"), std::string::npos);
    EXPECT_TRUE(text.ends_with(R"("leftSnap":0.0,"rightSnap":0.0,"seq":18446744073709551615})"));
}

TEST(AudioFrameText, FloatForms) {
    const std::pair<float, const char*> cases[] = {
        {-80.0f, "-80.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.3f, "0.3"},  // shortest for the float, not the double's 0.30000001192092896
        {1e-8f, "1e-08"},
        {3.4028235e38f, "3.4028235e+38"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& [value, expected] : cases) {
        std::string out;
        append_float32(out, value);
        EXPECT_EQ(out, expected);
        // Finite values must also parse back to the same float, so the short form loses nothing.
        // NaN and the infinities have no JSON number and become null.
        if (std::isfinite(value)) {
            EXPECT_EQ(nlohmann::json::parse(out).get<float>(), value) << out;
        }
    }
}

TEST(AudioFrameText, NonFiniteFieldsAreNull) {
    overlay::AudioFrame frame;
    frame.direction = std::numeric_limits<float>::quiet_NaN();
    // The last element of the array, so its null stands directly before the closing bracket in the
    // text searched for below.
    frame.right[127] = std::numeric_limits<float>::infinity();
    const auto text = audio_frame_text(frame);
    EXPECT_NE(text.find(R"("running":false)"), std::string::npos);
    EXPECT_NE(text.find(R"(-80.0,null],"direction":null,"energy":0.0)"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(text)["direction"].is_null());
}

}  // namespace
}  // namespace audio_frame_text_test
}  // namespace pexlor::desktop::audio
