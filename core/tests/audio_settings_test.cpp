/*
 * Checks that audio settings read from JSON text and from an already parsed value give the same
 * result or the same error, and pins how both are written. The text side goes through
 * settings_codec with a reader or writer, the value side through audio_settings_from_value and
 * serialize_audio_settings. Cases feed one input to both sides and compare with a single
 * expectation, so a change to one side alone shows up here.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/field_codec.hpp"
#include "core/store/audio_settings_value.hpp"

namespace pexlor::core {
namespace audio_settings_test {
namespace {

// The text side as a single call. finish() is asked as well, so an error found after the settings
// object also fails the read.
json::Result<AudioSettings> read_text(std::string_view text) {
    json::Reader reader(text);
    AudioSettings audio;
    if (auto ok = settings_codec::read_into(reader, audio); !ok) return std::unexpected(ok.error());
    if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    return audio;
}

// Searches from the end, so the same words inside a quoted input would stay. An error without a
// position comes back whole, as substr then gets npos for its length.
std::string without_position(const std::string& error) { return error.substr(0, error.rfind(" at line ")); }

// Each row is read by both forms: the value form must give the text form's
// error without its position.
TEST(AudioSettings, BothFormsRefuseTheSameMembersWithTheSameTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The number rows sit just outside their ranges: 4294967296 is one above the largest u32,
    // -2147483649 one below the smallest i32. 12.0 is refused for an integer member although it is
    // whole. The nested rows show that the error names the innermost bad element and not the list
    // around it.
    const Case cases[] = {
        {"null", "invalid type: null, expected struct AudioSettings"},
        {"[]", "invalid type: sequence, expected struct AudioSettings"},
        {"\"x\"", "invalid type: string \"x\", expected struct AudioSettings"},
        {R"({"enabled":null})", "invalid type: null, expected a boolean"},
        {R"({"profile":1})", "invalid type: integer `1`, expected a string"},
        {R"({"overlaySlices":12.0})", "invalid type: floating point `12.0`, expected u32"},
        {R"({"overlaySlices":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"overlaySectorBars":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"customPreamp":1.5})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"limiterDb":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
        {R"({"overlaySize":"big"})", "invalid type: string \"big\", expected f64"},
        {R"({"overlayOpacity":null})", "invalid type: null, expected f64"},
        {R"({"customGains":null})", "invalid type: null, expected a sequence"},
        {R"({"customGains":[true]})", "invalid type: boolean `true`, expected i32"},
        {R"({"customProfiles":{}})", "invalid type: map, expected a sequence"},
        {R"({"customProfiles":[1]})", "invalid type: integer `1`, expected struct AudioCustomProfile"},
        {R"({"customProfiles":[{"gains":[1,[2]]}]})", "invalid type: sequence, expected i32"},
        {R"({"customProfiles":[{"name":null}]})", "invalid type: null, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto from_text = read_text(c.text);
        // Must be an ASSERT: error() may not be called on a result that holds a value.
        ASSERT_FALSE(from_text);
        EXPECT_EQ(without_position(from_text.error()), c.error);
        EXPECT_NE(from_text.error().find(" at line 1 column "), std::string::npos);

        auto value = json::parse_value(c.text);
        ASSERT_TRUE(value) << value.error();
        auto from_value = audio_settings_from_value(*value);
        ASSERT_FALSE(from_value);
        // Compared in full, since a parsed value no longer knows where it stood in the text.
        EXPECT_EQ(from_value.error(), c.error);
    }
}

TEST(AudioSettings, ValueFormNamesTheFirstBadMemberInKeyOrder) {
    // Both members are bad. nlohmann::json keeps object keys sorted, so "enabled" is met before
    // "profile" although it is listed second, and its error is the one returned.
    auto audio = audio_settings_from_value(nlohmann::json{{"profile", 1}, {"enabled", "yes"}});
    ASSERT_FALSE(audio);
    EXPECT_EQ(audio.error(), "invalid type: string \"yes\", expected a boolean");
}

TEST(AudioSettings, ReadsKindsAndKeepsUndeclaredMembers) {
    const std::string text =
        R"({"overlaySize":100,"customGains":[1,2,3,4,5,6,7,8,9],"extra":{"z":1},"Enabled":true,)"
        R"("customProfiles":[{"name":"n","gains":[],"note":[{"a":1.0}]},{}],"zz":1,"zz":2})";
    // Starts from the defaults because members absent from the text keep them. The whole number
    // 100 is accepted for a float field, and nine gains are kept as nine, not filled up to the
    // default ten.
    AudioSettings expected = default_audio_settings();
    expected.overlaySize = 100.0;
    expected.customGains = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    expected.customProfiles = {AudioCustomProfile{"n", 0, {}, {{"note", nlohmann::json::parse(R"([{"a":1.0}])")}}},
                               AudioCustomProfile{}};
    // Member names are case-sensitive, so "Enabled" lands among the extras and leaves `enabled`
    // alone. Of the two "zz" members the last one, 2, wins.
    expected.extra = {{"Enabled", true}, {"extra", {{"z", 1u}}}, {"zz", 2u}};

    auto from_text = read_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, expected);

    auto value = json::parse_value(text);
    ASSERT_TRUE(value);
    auto from_value = audio_settings_from_value(*value);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, expected);

    auto empty = read_text("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, default_audio_settings());
}

TEST(AudioSettings, StoreTextLayoutOfCurvesAndExtras) {
    AudioSettings audio = default_audio_settings();
    // The extras are listed as b, a but expected as a, b: they are written sorted by name, after
    // the declared members.
    audio.customProfiles = {AudioCustomProfile{"c", 2, {-1}, {{"b", 1u}, {"a", 0.5}}}};
    audio.extra = {{"zz", "last"}, {"Aa", nullptr}};
    json::Writer writer(json::Layout::compact);
    settings_codec::write_into(writer, audio);
    const std::string& text = writer.text();
    // The text form has its own member order: "limiterEnabled" follows the curves here, while the
    // sorted value form in SerializedDefaults has "enabled" there.
    EXPECT_NE(text.find(R"("customProfiles":[{"name":"c","preamp":2,"gains":[-1],"a":0.5,"b":1}],"limiterEnabled")"),
              std::string::npos)
        << text;
    // Uppercase sorts before lowercase, so "Aa" precedes "zz". The closing brace is part of the
    // tail, which proves that nothing follows the extras.
    const std::string tail = R"("pendingRestore":false,"Aa":null,"zz":"last"})";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(AudioSettings, SerializedDefaults) {
    // The keys are in alphabetical order. 220.0 keeps its fraction, so it reads back as a float,
    // while the whole-number fields are written without one.
    EXPECT_EQ(json::to_text(serialize_audio_settings(default_audio_settings())),
              R"({"boostDb":6,"boostEnabled":false,"customGains":[0,0,0,0,0,0,0,0,0,0],"customPreamp":0,)"
              R"("customProfiles":[],"enabled":false,"hotkeyAudio":"Alt+A","limiterDb":-6,"limiterEnabled":false,)"
              R"("overlayAccentColor":"#5ee5bc","overlayCenterDot":true,"overlayColor":"#ffffff","overlayEnabled":false,)"
              R"("overlayOpacity":0.85,"overlayPlacement":"floating","overlayPosX":0.5,"overlayPosY":0.12,)"
              R"("overlaySectorBars":3,"overlayShowLabels":false,"overlaySize":220.0,"overlaySlices":12,)"
              R"("overlayStyle":"radar","pendingRestore":false,"profile":"off","spatialEnabled":false,)"
              R"("tinnitusEnabled":false})");
    // Text cannot tell signed from unsigned, so the kinds are checked on the value.
    // is_number_integer accepts unsigned numbers too, so the last check just rules out a float.
    const auto value = serialize_audio_settings(default_audio_settings());
    EXPECT_TRUE(value["overlaySize"].is_number_float());
    EXPECT_TRUE(value["overlaySlices"].is_number_unsigned());
    EXPECT_TRUE(value["customGains"][0].is_number_integer());
}

TEST(AudioSettings, ValueRoundTripAndNonFiniteAsNull) {
    AudioSettings audio = default_audio_settings();
    // The spaces around the name must survive, as must the nested extra and the short list of
    // gains.
    audio.customProfiles = {AudioCustomProfile{" c ", 20, {1, 2}, {{"x", {{"y", -1}}}}}};
    audio.extra = {{"later", 1.5}};
    audio.limiterDb = -30;
    auto back = audio_settings_from_value(serialize_audio_settings(audio));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, audio);

    // JSON has no NaN, so null is written, and the reader refuses null for a number: such settings
    // do not come back. This follows the round trip because NaN differs even from itself and would
    // break that comparison.
    audio.overlayPosX = std::numeric_limits<double>::quiet_NaN();
    const auto value = serialize_audio_settings(audio);
    EXPECT_TRUE(value["overlayPosX"].is_null());
    auto refused = audio_settings_from_value(value);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid type: null, expected f64");
}

}  // namespace
}  // namespace audio_settings_test
}  // namespace pexlor::core
