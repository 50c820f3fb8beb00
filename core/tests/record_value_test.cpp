/*
 * Checks how profiles, animations and binds turn into JSON values and back. The serialize
 * functions return a nlohmann::json value, whose keys, number kinds and text are compared. The
 * deserialize functions take such a value and return either the record or an error, so tests
 * assert which one they hold before reading it. Records may be written as objects or as arrays in
 * field order, and the error tables fix the exact message for each kind of bad input.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/tests/json_value_test_support.hpp"
#include "core/store/record_value.hpp"

namespace pexlor::core {
namespace record_value_test {
namespace {

using testing_support::keys_of;
using testing_support::parse;

// Fills the optional animation and sets favorite to true, which differs from its default, so that
// a field dropped on the way shows up in the round trip. The second frame has delay 0 to check
// that a zero is still written out.
Profile animated_profile() {
    Profile profile;
    profile.id = "p1";
    profile.name = "Ring";
    profile.width = 1;
    profile.height = 1;
    profile.pixels = "/////w==";
    profile.animation = Animation{{{"AAAAAA==", 40}, {"/////w==", 0}}};
    profile.favorite = true;
    profile.createdAt = 1700000000000;
    profile.updatedAt = 1700000000001;
    return profile;
}

TEST(ProfileValue, KeysKindsAndRoundTrip) {
    const Profile profile = animated_profile();
    const nlohmann::json value = serialize_profile(profile);
    // nlohmann::json keeps object keys sorted, so the expected list is alphabetical and not in
    // field order.
    EXPECT_EQ(keys_of(value), (std::vector<std::string>{"animation", "createdAt", "favorite", "height", "id", "name",
                                                        "pixels", "updatedAt", "width"}));
    // Unsigned is a kind of its own in nlohmann::json; a value stored as signed or floating would
    // fail here even if the number were equal.
    EXPECT_TRUE(value["createdAt"].is_number_unsigned());
    EXPECT_TRUE(value["width"].is_number_unsigned());
    EXPECT_EQ(value["animation"].dump(),
              R"({"frames":[{"delay":40,"pixels":"AAAAAA=="},{"delay":0,"pixels":"/////w=="}]})");
    auto back = deserialize_profile(value);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, profile);

    Profile still = profile;
    // A profile without an animation leaves the key out instead of writing null.
    still.animation.reset();
    EXPECT_FALSE(serialize_profile(still).contains("animation"));
}

TEST(ProfileValue, ArrayFormsAndDefaults) {
    // Elements are matched by position: id, name, width, height, pixels, animation. The three
    // trailing fields are absent and take their defaults, as does the delay of a frame that holds
    // just its pixels.
    auto profile = deserialize_profile(parse(R"(["a","b",1,1,"/////w==",{"frames":[["AAAAAA=="]]}])"));
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->id, "a");
    ASSERT_TRUE(profile->animation);
    ASSERT_EQ(profile->animation->frames.size(), 1u);
    EXPECT_EQ(profile->animation->frames[0].delay, 0u);
    EXPECT_FALSE(profile->favorite);
    EXPECT_EQ(profile->createdAt, 0u);

    // Unknown keys are skipped whatever they contain, and a null animation reads as none. Empty
    // pixels pass for a 1 by 1 profile, so reading doesn't compare the pixel text with the size.
    auto skipped = deserialize_profile(parse(R"({"id":"a","name":"b","width":1,"height":1,"pixels":"","other":[{}],
                                                "animation":null})"));
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_FALSE(skipped->animation);
}

TEST(ProfileValue, ReaderErrors) {
    struct Case {
        const char* value;
        const char* error;
    };
    // A value of the wrong type is reported before a missing field: the row with just a bad width
    // lacks an id too, yet the message is about the width. In arrays the elements are also read
    // before surplus ones are counted, so the ten-element row with "x" as height gives the type
    // error and not the length error. Whole floats such as 64.0 are refused for integer fields.
    const Case cases[] = {
        {"{}", "missing field `id`"},
        {R"({"id":"a","name":"b"})", "missing field `width`"},
        {R"({"id":"a","name":"b","width":1,"height":1})", "missing field `pixels`"},
        {R"({"width":"x"})", R"(invalid type: string "x", expected u32)"},
        {R"({"width":64.0})", "invalid type: floating point `64.0`, expected u32"},
        {R"({"height":-1})", "invalid value: integer `-1`, expected u32"},
        {R"(["a","b",1,1,"p",null,false,0,0,"extra"])", "invalid length 10, expected fewer elements in array"},
        {R"(["a","b",1,1])", "invalid length 4, expected struct Profile with 9 elements"},
        {R"(["a","b",1,"x","p",null,false,0,0,1])", R"(invalid type: string "x", expected u32)"},
        {R"({"id":"a","name":"b","width":1,"height":1,"pixels":"","createdAt":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"id":"a","name":"b","width":1,"height":1,"pixels":"","createdAt":1.5})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"favorite":null})", "invalid type: null, expected a boolean"},
        {R"({"id":null})", "invalid type: null, expected a string"},
        {R"("x")", R"(invalid type: string "x", expected struct Profile)"},
        {R"({"animation":5})", "invalid type: integer `5`, expected struct Animation"},
        {R"({"animation":{}})", "missing field `frames`"},
        {R"({"animation":[]})", "invalid length 0, expected struct Animation with 1 element"},
        {R"({"animation":[[],[]]})", "invalid length 2, expected fewer elements in array"},
        {R"({"animation":{"frames":{}}})", "invalid type: map, expected a sequence"},
        {R"({"animation":{"frames":[["p",1,2]]}})", "invalid length 3, expected fewer elements in array"},
        {R"({"animation":{"frames":[[]]}})", "invalid length 0, expected struct AnimationFrame with 2 elements"},
        {R"({"animation":{"frames":[{"delay":1}]}})", "missing field `pixels`"},
        {R"({"animation":{"frames":[true]}})", "invalid type: boolean `true`, expected struct AnimationFrame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto profile = deserialize_profile(parse(c.value));
        ASSERT_FALSE(profile);
        EXPECT_EQ(profile.error(), c.error);
    }
}

TEST(AnimationValue, NullIsNone) {
    // The result has two layers: the outer one says whether reading worked, the inner one whether
    // there is an animation. Null is a success without an animation, while an empty frame list is
    // an animation with no frames.
    auto none = deserialize_animation(nlohmann::json(nullptr));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
    auto empty = deserialize_animation(parse(R"({"frames":[]})"));
    ASSERT_TRUE(empty) << empty.error();
    ASSERT_TRUE(*empty);
    EXPECT_TRUE((*empty)->frames.empty());
}

TEST(BindValue, OptionalTextsLeftOutAndFloatsStayFloats) {
    Bind bind = default_bind();
    bind.id = "b";
    bind.name = "Hello";
    bind.hotkey = "F2";
    bind.textSize = 24;
    // JSON has no NaN, so it is written as null. The field is set to a real number before the
    // round trip below, as NaN would not compare equal to itself.
    bind.durationMs = std::numeric_limits<double>::quiet_NaN();
    nlohmann::json value = serialize_bind(bind);
    // 15 is the full 17 keys less color and asset, which are unset.
    EXPECT_EQ(keys_of(value).size(), 15u);
    EXPECT_FALSE(value.contains("color"));
    EXPECT_FALSE(value.contains("asset"));
    // The text shows that a whole number keeps its floating kind; as an integer it would print as
    // 24.
    EXPECT_EQ(value["textSize"].dump(), "24.0");
    EXPECT_TRUE(value["durationMs"].is_null());
    EXPECT_TRUE(value["width"].is_number_unsigned());

    bind.durationMs = 0;
    bind.color = "#ffffff";
    bind.asset = "a.png";
    value = serialize_bind(bind);
    auto keys = keys_of(value);
    // With both optional texts set, all 17 keys appear, the same count the array form expects.
    EXPECT_EQ(keys, (std::vector<std::string>{"animated", "asset", "color", "createdAt", "durationMs", "favorite",
                                              "height", "hotkey", "id", "kind", "name", "scale", "text", "textSize",
                                              "updatedAt", "volume", "width"}));
    auto back = deserialize_bind(value);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, bind);

    // A null colour counts as absent, and the integer 24 is accepted for a floating field. The
    // other keys are left out and must take defaults.
    auto null_color = deserialize_bind(parse(R"({"id":"b","name":"n","kind":"text","hotkey":"","color":null,
                                                 "textSize":24})"));
    ASSERT_TRUE(null_color) << null_color.error();
    EXPECT_FALSE(null_color->color);
    EXPECT_EQ(null_color->textSize, 24.0);
    EXPECT_FALSE(serialize_bind(*null_color).contains("color"));
}

TEST(BindValue, ReaderErrors) {
    struct Case {
        const char* value;
        const char* error;
    };
    // Unlike color, text may be absent but not null. In the row with scale and asset, the sorted
    // object puts asset first, so its error is the one reported although scale is written earlier.
    // 4294967296 is 2^32, one more than a u32 can hold. The last array has 18 elements, one more
    // than the 17 fields.
    const Case cases[] = {
        {"{}", "missing field `id`"},
        {R"({"id":"b","name":"n","hotkey":""})", "missing field `kind`"},
        {R"({"id":"b","name":"n","kind":"text"})", "missing field `hotkey`"},
        {R"({"id":"b","name":"n","kind":"text","hotkey":"","text":null})", "invalid type: null, expected a string"},
        {R"({"scale":"2","asset":3})", "invalid type: integer `3`, expected a string"},
        {R"({"width":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"(["b","n","text"])", "invalid length 3, expected struct Bind with 17 elements"},
        {R"(["b","n","text","",false,0,0,"",null,0,null,0,0,false,0,0,0,0])",
         "invalid length 18, expected fewer elements in array"},
        {"7", "invalid type: integer `7`, expected struct Bind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto bind = deserialize_bind(parse(c.value));
        ASSERT_FALSE(bind);
        EXPECT_EQ(bind.error(), c.error);
    }
}

}  // namespace
}  // namespace record_value_test
}  // namespace pexlor::core
