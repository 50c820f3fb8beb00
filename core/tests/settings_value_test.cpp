/*
 * Tests the conversion between Settings and a JSON value in memory, done by
 * settings_to_json_value() and deserialize_settings(). It differs from the text form in three ways
 * that the tests pin down. Keys are listed and read in byte order, which decides which of several
 * errors is reported. Errors carry no position, because there is no text to point into. A
 * non-finite number turns into null instead of its default, and such a value can't be read back.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/tests/json_value_test_support.hpp"
#include "core/store/settings_value.hpp"

namespace pexlor::core {
namespace settings_value_test {
namespace {

using testing_support::keys_of;
using testing_support::parse;

// nlohmann::json keeps object members in a sorted map by default, so extras end up among the
// declared keys instead of after them as in the store text.
TEST(SettingsValue, ObjectsListTheirKeysInByteOrder) {
    Settings settings = default_settings();
    settings.extra["Zebra"] = 1;  // upper case sorts before every declared key
    settings.extra["zz"] = 2;
    settings.status.extra["aaa"] = true;
    const nlohmann::json value = settings_to_json_value(settings);

    const auto keys = keys_of(value);
    // These are 54 declared keys and the two extras added above. The extra in `status` belongs to
    // that section and is not counted here. A new declared setting changes this number.
    ASSERT_EQ(keys.size(), 56u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), "Zebra");
    // Starts at the second key, since `Zebra` takes the first place.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 1, keys.begin() + 7),
              (std::vector<std::string>{"activeProfileId", "audio", "bindDurationMs", "bindFadeMs", "bindImageScale",
                                        "bindPosX"}));
    EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()),
              (std::vector<std::string>{"soundEnabled", "startMinimized", "status", "theme", "thickness", "zz"}));
    EXPECT_EQ(keys_of(value["cursor"]),
              (std::vector<std::string>{"autoSize", "enabled", "hotspotX", "hotspotY", "opacity", "outline",
                                        "outlineColor", "preset", "profileId", "size", "source"}));
    const auto status_keys = keys_of(value["status"]);
    // 16 declared keys and the extra `aaa`, which sorts before them.
    EXPECT_EQ(status_keys.size(), 17u);
    EXPECT_EQ(status_keys.front(), "aaa");
    EXPECT_TRUE(std::is_sorted(status_keys.begin(), status_keys.end()));
    // The text the window receives keeps that order.
    const std::string text = value.dump();
    EXPECT_LT(text.find("\"Zebra\""), text.find("\"activeProfileId\""));
    EXPECT_LT(text.find("\"theme\""), text.find("\"thickness\""));
}

// The kind of each number matters because it decides the text: a float prints as `100.0`, an
// unsigned integer without the fraction. Settings that are unset appear as null and are not left
// out.
TEST(SettingsValue, NumberKindsAndNone) {
    const nlohmann::json value = settings_to_json_value(default_settings());
    EXPECT_TRUE(value["activeProfileId"].is_null());
    EXPECT_TRUE(value["colorMask"].is_null());
    EXPECT_TRUE(value["scale"].is_number_float());
    EXPECT_EQ(value["scale"].dump(), "100.0");
    EXPECT_TRUE(value["status"]["textSize"].is_number_unsigned());
    EXPECT_TRUE(value["status"]["pingIntervalMs"].is_number_unsigned());
    EXPECT_TRUE(value["cursor"]["size"].is_number_float());
    EXPECT_TRUE(value["audio"].is_object());
    EXPECT_TRUE(value["overlayVisible"].is_boolean());
    EXPECT_TRUE(value["theme"].is_string());
}

TEST(SettingsValue, RoundTripKeepsExtrasInTheirKinds) {
    Settings settings = default_settings();
    settings.activeProfileId = "abc";
    settings.scale = 123.5;
    settings.status.textSize = 20;
    settings.cursor.preset = "dot";
    // Extras come from parsed text so that they have the kinds the parser gives: 7 is unsigned,
    // 7.0 is a float and -7 is a signed integer.
    settings.extra["later"] = parse(R"({"b":[1,2.0,-3],"a":null})");
    settings.extra["whole"] = parse("7");
    settings.status.extra["float"] = parse("7.0");
    settings.cursor.extra["neg"] = parse("-7");
    settings.audio.extra["kept"] = "yes";

    const nlohmann::json value = settings_to_json_value(settings);
    EXPECT_TRUE(value["whole"].is_number_unsigned());
    EXPECT_TRUE(value["status"]["float"].is_number_float());
    // is_number_integer() is true of unsigned integers as well, so this rules out a float, and the
    // text comparison below covers the sign.
    EXPECT_TRUE(value["cursor"]["neg"].is_number_integer());
    auto back = deserialize_settings(value);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, settings);
    // Needed beside the comparison of records, as 7 and 7.0 compare equal in nlohmann::json but
    // print differently.
    EXPECT_EQ(settings_to_json_value(*back).dump(), value.dump());
}

// A double field does not accept null, so the value fails as a whole; the reader does not fall
// back to a default as it does for a missing key.
TEST(SettingsValue, NonFiniteFloatIsNullAndDoesNotReadBack) {
    Settings settings = default_settings();
    settings.gap = std::numeric_limits<double>::quiet_NaN();
    settings.cursor.size = std::numeric_limits<double>::infinity();
    const nlohmann::json value = settings_to_json_value(settings);
    EXPECT_TRUE(value["gap"].is_null());
    EXPECT_TRUE(value["cursor"]["size"].is_null());
    auto back = deserialize_settings(value);
    ASSERT_FALSE(back);
    // `cursor` sorts before `gap`.
    EXPECT_EQ(back.error(), "invalid type: null, expected f64");
}

TEST(SettingsValue, ReadsAliasesIntegersAsFloatsAndNullMask) {
    // The top-level aliases fill `status` and `hotkeyStatus`, the integer 120 is taken for a
    // double, and null leaves the optional mask unset.
    auto settings = deserialize_settings(
        parse(R"({"console":{"textSize":20,"console":1},"hotkeyConsole":"F1","scale":120,"colorMask":null})"));
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->status.textSize, 20u);
    EXPECT_EQ(settings->status.extra.at("console"), 1);  // no alias inside a section
    EXPECT_EQ(settings->hotkeyStatus, "F1");
    EXPECT_EQ(settings->scale, 120.0);
    EXPECT_FALSE(settings->colorMask);
    EXPECT_TRUE(settings->extra.empty());

    // Going back, only the primary names are used, and the unset mask is written as an explicit
    // null.
    const nlohmann::json back = settings_to_json_value(*settings);
    EXPECT_FALSE(back.contains("console"));
    EXPECT_FALSE(back.contains("hotkeyConsole"));
    EXPECT_EQ(back["hotkeyStatus"], "F1");
    EXPECT_EQ(back["scale"].dump(), "120.0");
    EXPECT_TRUE(back.contains("colorMask") && back["colorMask"].is_null());
    // Sections given partly keep their own defaults for the rest.
    EXPECT_EQ(settings->status.corner, default_status_settings().corner);
}

TEST(SettingsValue, ReaderErrors) {
    struct Case {
        const char* value;
        const char* error;
    };
    // Some cases hold two faults to show the order of reading. In `{"scale":"big","gap":null}` the
    // error is about null, because `gap` sorts before `scale`. `activeProfileId` likewise comes
    // before `thickness`. With `console` and `status` together, `console` is read first, so its
    // bad opacity is reported before the duplicate is met. 4294967296 is one above the largest
    // u32.
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct Settings"},
        {"null", "invalid type: null, expected struct Settings"},
        {R"({"scale":"big"})", R"(invalid type: string "big", expected f64)"},
        {R"({"scale":"big","gap":null})", "invalid type: null, expected f64"},
        {R"({"status":{"textSize":14.0}})", "invalid type: floating point `14.0`, expected u32"},
        {R"({"status":{"textSize":-1}})", "invalid value: integer `-1`, expected u32"},
        {R"({"status":{"textSize":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"status":{},"console":{}})", "duplicate field `status`"},
        {R"({"hotkeyStatus":"a","hotkeyConsole":"b"})", "duplicate field `hotkeyStatus`"},
        {R"({"console":{"opacity":true},"status":{}})", "invalid type: boolean `true`, expected u32"},
        {R"({"status":[]})", "invalid type: sequence, expected struct StatusSettings"},
        {R"({"cursor":1})", "invalid type: integer `1`, expected struct CursorSettings"},
        {R"({"cursor":{"size":"x\"y"}})", R"(invalid type: string "x\"y", expected f64)"},
        {R"({"audio":"loud"})", R"(invalid type: string "loud", expected struct AudioSettings)"},
        {R"({"colorMask":5})", "invalid type: integer `5`, expected a string"},
        {R"({"theme":null})", "invalid type: null, expected a string"},
        {R"({"overlayVisible":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"thickness":false,"activeProfileId":1.5})", "invalid type: floating point `1.5`, expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto settings = deserialize_settings(parse(c.value));
        // Stops the test if a value is accepted, since error() is only valid on a failed result.
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error(), c.error);
    }
}

TEST(SettingsValue, RefusesAnExtraTooDeepForTheStoreText) {
    // The settings object is level 2 of the store text, so a member may hold
    // 125 levels and not 126.
    const auto nested = [](int levels) {
        // nested(1) is `[]`; each turn of the loop wraps one more array round it.
        nlohmann::json value = nlohmann::json::array();
        for (int i = 1; i < levels; ++i) value = nlohmann::json::array({std::move(value)});
        return value;
    };
    nlohmann::json object = nlohmann::json::object();
    // The arrays take levels 3 to 127 here. With 126 of them the innermost would be level 128.
    object["deep"] = nested(125);
    EXPECT_TRUE(deserialize_settings(object));
    object["deep"] = nested(126);
    auto refused = deserialize_settings(object);
    ASSERT_FALSE(refused);
    // rfind() with position 0 can only match at the start, so this is a test for a prefix. The
    // rest of the message is left open here.
    EXPECT_EQ(refused.error().rfind("invalid value: sequence, expected ", 0), 0u) << refused.error();
}

}  // namespace
}  // namespace settings_value_test
}  // namespace pexlor::core
