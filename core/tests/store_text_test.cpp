/*
 * Checks the JSON text of the store in both directions: which texts are read and with what
 * defaults, the exact error messages, and the layout that is written. Most tests send a short text
 * through read_store_json and compare the resulting StoreData, or write a StoreData and look for
 * pieces of the text. Some do both, to show that written text reads back to equal data. Animations
 * are also read and written on their own through the JSON reader and writer.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json/writer.hpp"
#include "core/store/field_codec.hpp"
#include "core/store/store_text.hpp"

namespace pexlor::core {
namespace store_text_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The streamed error() is evaluated only when the check fails. The test then goes on with empty
// data, so callers check the size or use at() before they touch a record.
StoreData read_ok(const std::string& text) {
    auto data = read_store_json(text);
    EXPECT_TRUE(data) << data.error();
    return data ? *data : StoreData{};
}

// An unexpected success yields an empty string, which matches none of the expected messages.
std::string read_error(const std::string& text) {
    auto data = read_store_json(text);
    EXPECT_FALSE(data) << text;
    return data ? std::string() : data.error();
}

std::string write_ok(const StoreData& data) {
    auto text = write_store_json(data);
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::string();
}

// The wrapper puts 13 characters before the record, so the error columns in the tests are the
// position within the record plus 13. For binds_text it is 10.
std::string profiles_text(const std::string& profile) { return R"({"profiles":[)" + profile + "]}"; }
std::string binds_text(const std::string& bind) { return R"({"binds":[)" + bind + "]}"; }

constexpr const char* minimal_bind = R"({"id":"b","name":"n","kind":"text","hotkey":""})";

// The root needs none of its fields, so even the empty array form is valid. Profiles and
// animations differ, as they have fields without a default.
TEST(StoreText, EmptyObjectAndEmptyArrayReadAsDefaults) {
    for (const char* text : {"{}", "[]", " \r\n\t{ }\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_ok(text), StoreData{});
    }
    EXPECT_EQ(read_ok("{}").settings, default_settings());
}

TEST(StoreText, StoreDataInArrayForm) {
    // In array form the values stand in field order: profiles, binds, settings, defaultsVersion. A
    // fifth value is an error, not an ignored extra.
    const StoreData data = read_ok(R"([[{"id":"p","name":"P","width":1,"height":1,"pixels":""}],[],{},2])");
    ASSERT_EQ(data.profiles.size(), 1u);
    EXPECT_EQ(data.profiles[0].id, "p");
    EXPECT_EQ(data.defaultsVersion, 2u);
    EXPECT_THAT(read_error("[[],[],{},2,5]"), StartsWith("trailing characters"));
}

TEST(StoreText, ProfileOptionalKeysTakeDefaults) {
    const StoreData data = read_ok(profiles_text(R"({"id":"a","name":"n","width":1,"height":2,"pixels":"AAAA"})"));
    ASSERT_EQ(data.profiles.size(), 1u);
    const Profile& profile = data.profiles[0];
    EXPECT_EQ(profile.width, 1u);
    EXPECT_EQ(profile.height, 2u);
    EXPECT_EQ(profile.pixels, "AAAA");
    EXPECT_FALSE(profile.favorite);
    EXPECT_EQ(profile.createdAt, 0u);
    EXPECT_EQ(profile.updatedAt, 0u);
    EXPECT_FALSE(profile.animation);
}

TEST(StoreText, ReadErrorsNameTheProblemAndItsPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A missing field is reported at the closing brace: the first record is 42 characters long,
    // and 13 + 42 = 55. A bad number or string is reported at its last character, a duplicate key
    // at the end of the key, and trailing text at its first character. A number with a point or an
    // exponent counts as floating point even when it is whole, so 1e2 is refused as `100.0`.
    // 4294967296 is one more than a u32 can hold.
    const Case cases[] = {
        {profiles_text(R"({"id":"a","name":"n","width":1,"height":1})"), "missing field `pixels` at line 1 column 55"},
        {profiles_text(R"(["a","n",1,1])"), "invalid length 4, expected struct Profile with 9 elements at line 1 column 26"},
        {profiles_text(R"({"id":"a","id":"b","name":"n","width":1,"height":1,"pixels":""})"),
         "duplicate field `id` at line 1 column 27"},
        {profiles_text(R"({"id":"a","name":"n","width":64.0,"height":1,"pixels":""})"),
         "invalid type: floating point `64.0`, expected u32 at line 1 column 46"},
        {profiles_text(R"({"id":"a","name":"n","width":-1,"height":1,"pixels":""})"),
         "invalid value: integer `-1`, expected u32 at line 1 column 44"},
        {profiles_text(R"({"id":"a","name":"n","width":1e2,"height":1,"pixels":""})"),
         "invalid type: floating point `100.0`, expected u32 at line 1 column 45"},
        {profiles_text("7"), "invalid type: integer `7`, expected struct Profile at line 1 column 14"},
        {R"({"profiles":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
        {binds_text(R"({"id":"b","name":"n","hotkey":""})"), "missing field `kind` at line 1 column 43"},
        {binds_text(R"({"id":"b","name":"n","kind":"text","hotkey":"","text":null})"),
         "invalid type: null, expected a string at line 1 column 68"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"{}x", "trailing characters at line 1 column 3"},
        {"7", "invalid type: integer `7`, expected struct StoreData at line 1 column 1"},
        {R"({"defaultsVersion":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_error(c.text), c.error);
    }
}

TEST(StoreText, ProfileArrayFormOfFiveValuesReadsLikeTheObject) {
    const StoreData array = read_ok(profiles_text(R"(["a","n",1,1,"AAAA"])"));
    // The keys stand in reverse order here, since an object may list its fields in any order.
    const StoreData object = read_ok(profiles_text(R"({"pixels":"AAAA","height":1,"width":1,"name":"n","id":"a"})"));
    EXPECT_EQ(array, object);
    // The optional values follow pixels as animation, favorite, createdAt and updatedAt, and the
    // array may stop after any value from pixels on that the tests show, here after all nine.
    const StoreData full = read_ok(profiles_text(R"(["a","n",1,1,"AAAA",null,true,5,6])"));
    EXPECT_TRUE(full.profiles.at(0).favorite);
    EXPECT_EQ(full.profiles.at(0).updatedAt, 6u);
    EXPECT_THAT(read_error(profiles_text(R"(["a","n",1,1,"AAAA",null,true,5,6,7])")), StartsWith("trailing characters"));
}

TEST(StoreText, BindWithoutOptionalKeysEqualsDefaultBind) {
    const StoreData data = read_ok(binds_text(R"({"id":"b","name":"n","kind":"image","hotkey":"Alt+1"})"));
    ASSERT_EQ(data.binds.size(), 1u);
    // Starts from default_bind, so the comparison covers every optional field and fails if the
    // reader's defaults drift away from it.
    Bind expected = default_bind();
    expected.id = "b";
    expected.name = "n";
    expected.kind = "image";
    expected.hotkey = "Alt+1";
    EXPECT_EQ(data.binds[0], expected);
}

TEST(StoreText, DefaultBind) {
    const Bind bind = default_bind();
    EXPECT_EQ(bind.kind, "text");
    EXPECT_TRUE(bind.id.empty() && bind.name.empty() && bind.hotkey.empty() && bind.text.empty());
    EXPECT_FALSE(bind.color || bind.asset || bind.favorite || bind.animated);
    EXPECT_EQ(bind.createdAt + bind.updatedAt + bind.width + bind.height, 0u);
    EXPECT_EQ(bind.textSize + bind.scale + bind.volume + bind.durationMs, 0.0);
}

TEST(StoreText, NullAndMissingOptionalTextsAreNoneAndNotWritten) {
    // Only these optional texts accept null. The plain text field refuses it, as the error cases
    // above show.
    const std::string with_null = R"({"id":"b","name":"n","kind":"text","hotkey":"","color":null,"asset":null})";
    for (const std::string& bind : {with_null, std::string(minimal_bind)}) {
        SCOPED_TRACE(bind);
        const StoreData data = read_ok(binds_text(bind));
        ASSERT_EQ(data.binds.size(), 1u);
        EXPECT_FALSE(data.binds[0].color);
        EXPECT_FALSE(data.binds[0].asset);
        const std::string text = write_ok(data);
        EXPECT_THAT(text, Not(HasSubstr("\"color\"")));
        EXPECT_THAT(text, Not(HasSubstr("\"asset\"")));
    }
}

TEST(StoreText, IntegerTextSizeReadsAsFloatAndIsWrittenAsFloat) {
    const StoreData data =
        read_ok(binds_text(R"({"id":"b","name":"n","kind":"text","hotkey":"","textSize":24,"color":"#fff"})"));
    ASSERT_EQ(data.binds.size(), 1u);
    EXPECT_EQ(data.binds[0].textSize, 24.0);
    const std::string text = write_ok(data);
    // A whole number keeps its ".0" when written, so the field still looks like a float in the
    // text. The match also fixes the order of the two keys and their six-space indentation.
    EXPECT_THAT(text, HasSubstr("\n      \"color\": \"#fff\",\n      \"textSize\": 24.0,\n"));
}

TEST(StoreText, UndeclaredKeysAreSkippedAndNotWrittenBack) {
    // Far deeper than the limit of 127 levels for values that are kept, which shows that skipping
    // is not bound by that limit.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // The unknown key "x" comes twice on purpose: only declared fields are checked for duplicates.
    const StoreData data = read_ok(profiles_text(
        R"({"id":"a","x":{"y":[1,2]},"name":"n","width":1,"height":1,"pixels":"","x":)" + deep + "}"));
    ASSERT_EQ(data.profiles.size(), 1u);
    const std::string text = write_ok(data);
    EXPECT_THAT(text, Not(HasSubstr("\"x\"")));
    // The skipped value may nest at any depth; the root key too.
    EXPECT_TRUE(read_store_json(R"({"other":)" + deep + "}"));
}

TEST(StoreText, RecordsAndExtrasNestAtMost127Levels) {
    // root, settings and then the value's own levels
    const auto store_with_extra = [](std::size_t levels) {
        // Unknown keys in settings are kept rather than skipped, so their nesting counts. The root
        // and settings take two levels: 125 more make 127 and pass, 126 make 128 and fail.
        return R"({"settings":{"x":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
    };
    EXPECT_TRUE(read_store_json(store_with_extra(125)));
    EXPECT_THAT(read_error(store_with_extra(126)), StartsWith("recursion limit exceeded"));
}

TEST(StoreText, OneBadRecordFailsTheWholeText) {
    // The first profile is valid, yet nothing of it is returned: reading gives either the whole
    // store or an error.
    const std::string text = R"({"profiles":[{"id":"a","name":"n","width":1,"height":1,"pixels":""},)"
                             R"({"id":"b","name":"n","width":1,"height":1,"pixels":5}]})";
    EXPECT_THAT(read_error(text), StartsWith("invalid type: integer `5`, expected a string"));
}

TEST(StoreText, Animations) {
    // Frames may mix object and array form in one list. A missing delay becomes 0, and unknown
    // keys in a frame are skipped.
    const StoreData data = read_ok(profiles_text(
        R"({"id":"a","name":"n","width":1,"height":1,"pixels":"","animation":{"frames":[{"pixels":"AAAA","delay":40},["BBBB"],{"pixels":"CCCC","extra":1}]}})"));
    ASSERT_TRUE(data.profiles.at(0).animation);
    const Animation& animation = *data.profiles[0].animation;
    ASSERT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(animation.frames[0], (AnimationFrame{"AAAA", 40}));
    EXPECT_EQ(animation.frames[1], (AnimationFrame{"BBBB", 0}));
    EXPECT_EQ(animation.frames[2], (AnimationFrame{"CCCC", 0}));

    struct Case {
        std::string text;
        bool present;
        std::size_t frames;
    };
    // In array form the outer brackets are the animation and the next ones its frames, so "[[]]"
    // is an animation with no frames, while null is no animation at all. In the last case the
    // third pair encloses a single frame.
    for (const Case& c : {Case{"null", false, 0}, Case{R"({"frames":[]})", true, 0}, Case{"[[]]", true, 0},
                          Case{R"([[["AAAA",1]]])", true, 1}}) {
        SCOPED_TRACE(c.text);
        json::Reader reader(c.text);
        // The result has two layers: the outer one tells whether reading worked, the inner one
        // whether there is an animation.
        auto read = read_animation(reader);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->has_value(), c.present);
        if (*read) {
            EXPECT_EQ((*read)->frames.size(), c.frames);
        }
    }
    // Frames and each frame's pixels are required, and a frame in array form takes at most two
    // values.
    for (const char* bad : {"[]", "{}", R"({"frames":[{"delay":1}]})", "5", R"({"frames":[["A",1,2]]})"}) {
        SCOPED_TRACE(bad);
        json::Reader reader(bad);
        EXPECT_FALSE(read_animation(reader));
    }
    json::Reader short_array("[]");
    EXPECT_EQ(read_animation(short_array).error(), "invalid length 0, expected struct Animation with 1 element at line 1 column 2");
}

TEST(StoreText, AnimationFieldIsWrittenAtTheWritersIndentation) {
    json::Writer writer;
    writer.begin_object();
    writer.key("animation");
    // The lines inside the animation must follow the depth the writer has already reached, not
    // start again from the margin.
    settings_codec::write_into(writer, std::optional<Animation>(Animation{{{"AAAA", 40}}}));
    writer.key("next");
    writer.begin_object();
    writer.key("animation");
    // The key is already out, so a missing animation has to be written as null to keep the object
    // valid. Profiles in the store text leave out the key instead.
    settings_codec::write_into(writer, std::optional<Animation>());
    writer.end_object();
    writer.end_object();
    EXPECT_EQ(writer.text(),
              "{\n"
              "  \"animation\": {\n"
              "    \"frames\": [\n"
              "      {\n"
              "        \"pixels\": \"AAAA\",\n"
              "        \"delay\": 40\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"next\": {\n"
              "    \"animation\": null\n"
              "  }\n"
              "}");
}

TEST(StoreText, WritesTheExampleLayout) {
    StoreData data;
    Profile dot;
    dot.id = "loyw3v28-mv6o0b5b";
    dot.name = "Dot";
    dot.width = 1;
    dot.height = 1;
    dot.pixels = "/////w==";
    dot.createdAt = dot.updatedAt = 1700000000000;
    data.profiles.push_back(dot);
    data.settings.activeProfileId = dot.id;
    data.defaultsVersion = 2;
    const std::string text = write_ok(data);
    // Only the start and the end are compared, so the settings in between can grow without
    // breaking this test. The profile has no animation, and its key is absent from the expected
    // text.
    EXPECT_THAT(text, StartsWith("{\n"
                                 "  \"profiles\": [\n"
                                 "    {\n"
                                 "      \"id\": \"loyw3v28-mv6o0b5b\",\n"
                                 "      \"name\": \"Dot\",\n"
                                 "      \"width\": 1,\n"
                                 "      \"height\": 1,\n"
                                 "      \"pixels\": \"/////w==\",\n"
                                 "      \"favorite\": false,\n"
                                 "      \"createdAt\": 1700000000000,\n"
                                 "      \"updatedAt\": 1700000000000\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"binds\": [],\n"
                                 "  \"settings\": {\n"
                                 "    \"activeProfileId\": \"loyw3v28-mv6o0b5b\",\n"));
    // The text ends with the closing brace, without a final newline.
    EXPECT_THAT(text, ::testing::EndsWith("\n  },\n  \"defaultsVersion\": 2\n}"));
}

TEST(StoreText, EmptyListsAreWrittenOnTheLineOfTheirKey) {
    const std::string text = write_ok(StoreData{});
    EXPECT_THAT(text, StartsWith("{\n  \"profiles\": [],\n  \"binds\": [],\n  \"settings\": {\n"));
    EXPECT_EQ(text.back(), '}');
}

TEST(StoreText, StringsAreEscapedMinimally) {
    StoreData data;
    Bind bind = default_bind();
    bind.name = "a\tb\"c\xc3\xa9\x01";
    data.binds.push_back(bind);
    EXPECT_THAT(write_ok(data), HasSubstr("\"name\": \"a\\tb\\\"c\xc3\xa9\\u0001\","));
}

TEST(StoreText, NonFiniteBindFloatsAreWrittenAsTheirDefaultSoTheTextReadsBack) {
    StoreData data;
    Bind bind = default_bind();
    // JSON has no form for NaN or infinity, so both become 0.0, the value default_bind has for
    // these fields. The finite volume beside them must stay untouched.
    bind.textSize = std::numeric_limits<double>::quiet_NaN();
    bind.scale = std::numeric_limits<double>::infinity();
    bind.volume = 0.25;
    data.binds.push_back(bind);
    const std::string text = write_ok(data);
    EXPECT_THAT(text, HasSubstr("\"textSize\": 0.0,\n      \"width\""));
    EXPECT_THAT(text, HasSubstr("\"scale\": 0.0,\n      \"volume\": 0.25,"));
    const StoreData back = read_ok(text);
    EXPECT_EQ(back.binds.at(0).textSize, 0.0);
    EXPECT_EQ(back.binds.at(0).scale, 0.0);
    EXPECT_EQ(back.binds.at(0).volume, 0.25);
}

TEST(StoreText, TextThatWouldNotReadBackIsRefused) {
    StoreData data;
    Profile profile;
    // The byte 0xff is not valid UTF-8. Writing returns an error instead of a text that the reader
    // could not load again.
    profile.name = "bad \xff name";
    data.profiles.push_back(profile);
    auto text = write_store_json(data);
    ASSERT_FALSE(text);
    EXPECT_THAT(text.error(), HasSubstr("not valid UTF-8"));
}

TEST(StoreText, RoundTripKeepsEverything) {
    // The input gathers values that are easy to lose: the largest 64-bit createdAt, which a double
    // could not hold exactly, two profiles with the same id, floats with exponents, and unknown
    // keys at several levels of settings. The second profile leaves out its optional keys, so
    // defaults have to survive as well.
    const std::string source = R"({
  "profiles": [
    {"id": "p1", "name": "Ω one", "width": 2, "height": 1, "pixels": "AAAAAAAAAAA=",
     "animation": {"frames": [{"pixels": "AAAAAAAAAAA=", "delay": 100}, {"pixels": "/////////w==", "delay": 0}]},
     "favorite": true, "createdAt": 18446744073709551615, "updatedAt": 3},
    {"id": "p1", "name": "duplicate id", "width": 0, "height": 0, "pixels": ""}
  ],
  "binds": [
    {"id": "b1", "name": "Bind", "kind": "sound", "hotkey": "Ctrl+1", "favorite": true, "createdAt": 1,
     "updatedAt": 2, "text": "hi\n", "color": "#abcdef", "textSize": 12.5, "asset": "x.mp3", "width": 3,
     "height": 4, "animated": true, "scale": 1e-7, "volume": 0.75, "durationMs": 1e16}
  ],
  "settings": {"activeProfileId": "p1", "scale": 150, "zeta": {"b": [1, -2, 2.5, "s", null, true], "a": {}},
               "alpha": 1.0, "status": {"enabled": true, "later": 1}, "cursor": {"size": 48.5, "extra": "x"}},
  "defaultsVersion": 2
})";
    const StoreData data = read_ok(source);
    ASSERT_EQ(data.profiles.size(), 2u);
    ASSERT_EQ(data.binds.size(), 1u);
    const std::string text = write_ok(data);
    const StoreData back = read_ok(text);
    // Equal data shows that writing lost nothing that was read, and the equal second text shows
    // that writing is stable, so saving again without changes gives the same bytes.
    EXPECT_EQ(back, data);
    EXPECT_EQ(write_ok(back), text);
    // Very large and very small floats keep the exponent form, without an added ".0".
    EXPECT_THAT(text, HasSubstr("\"durationMs\": 1e16"));
    EXPECT_THAT(text, HasSubstr("\"scale\": 1e-7"));
    // extra keys in ascending order after the declared ones
    EXPECT_LT(text.find("\"soundEnabled\""), text.find("\"alpha\""));
    // The source lists "zeta" before "alpha", so this order comes from sorting and not from the
    // input.
    EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));
}

}  // namespace
}  // namespace store_text_test
}  // namespace pexlor::core
