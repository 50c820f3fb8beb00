/*
 * Pins the exact text the JSON writer produces, from single floats and escaped strings up to
 * nested documents in the pretty and compact layouts. The hand-driven tests feed a Writer one
 * event at a time: each key call is followed by one value or a begin/end pair, and text() is read
 * once the outermost container is closed. Float, string and whole-document cases also go back
 * through parse_value, which ties the writer to what the reader accepts.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/json/float_text.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace pexlor::core::json {
namespace json_writer_test {
namespace {

TEST(JsonFloatText, ShortestFormWithTheLayoutRules) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain decimals run from 0.00001 up to the last double below 1e16, which is 9999999999999998;
    // beyond either end an exponent takes over, so 0.000001 becomes 1e-6. Plain forms carry a
    // decimal point even for whole numbers, which keeps 100.0 a float when it is read again.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {24.0, "24.0"},
        {0.85, "0.85"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1e-6"},
        {1.2345e-7, "1.2345e-7"},
        {1e15, "1000000000000000.0"},
        {1.5e15, "1500000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e20, "1.5e20"},
        {-1.5e20, "-1.5e20"},
        {1e100, "1e100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_text(c.value), c.text);
        // Every form reads back as the same float.
        auto back = parse_value(c.text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->get<double>(), c.value);
        // -0.0 == 0.0 holds, so the comparison above cannot notice a lost minus sign.
        EXPECT_EQ(std::signbit(back->get<double>()), std::signbit(c.value));
    }
}

TEST(JsonWriter, PrettyLayout) {
    Writer writer;
    writer.begin_object();
    writer.key("profiles");
    writer.begin_array();
    writer.begin_object();
    writer.key("id");
    writer.string_value("a");
    writer.key("width");
    writer.unsigned_value(1);
    writer.end_object();
    writer.unsigned_value(2);
    writer.end_array();
    writer.key("binds");
    writer.begin_array();
    writer.end_array();
    writer.key("settings");
    writer.begin_object();
    writer.end_object();
    writer.key("offset");
    writer.signed_value(-3);
    writer.key("scale");
    writer.float_value(100.0);
    writer.key("mask");
    writer.null_value();
    writer.key("on");
    writer.bool_value(true);
    writer.end_object();
    EXPECT_EQ(writer.text(),
              "{\n"
              "  \"profiles\": [\n"
              "    {\n"
              "      \"id\": \"a\",\n"
              "      \"width\": 1\n"
              "    },\n"
              "    2\n"
              "  ],\n"
              "  \"binds\": [],\n"
              "  \"settings\": {},\n"
              "  \"offset\": -3,\n"
              "  \"scale\": 100.0,\n"
              "  \"mask\": null,\n"
              "  \"on\": true\n"
              "}");
}

TEST(JsonWriter, CompactLayoutOfAValueSortsKeysAndKeepsNumberKinds) {
    nlohmann::json value = nlohmann::json::object();
    // The literals 1u, -2 and 3.0 are stored as unsigned, signed and float, and the float must
    // still come out as 3.0, not 3.
    value["b"] = nlohmann::json::array({1u, -2, 3.0, nullptr, false, nlohmann::json::object()});
    value["a"] = {{"z", 0.5}, {"y", std::numeric_limits<std::uint64_t>::max()}};
    // Keys sort by byte value: B (0x42) precedes a (0x61), and this UTF-8 key, starting with 0xC3,
    // comes last and is written unescaped.
    value["\xc3\xa9"] = "x";
    value["B"] = std::numeric_limits<double>::quiet_NaN();
    value["empty"] = nlohmann::json::array();
    EXPECT_EQ(to_text(value),
              "{\"B\":null,\"a\":{\"y\":18446744073709551615,\"z\":0.5},\"b\":[1,-2,3.0,null,false,{}],"
              "\"empty\":[],\"\xc3\xa9\":\"x\"}");
    EXPECT_EQ(to_text(nlohmann::json::array({1e16, -0.0})), "[1e16,-0.0]");
}

TEST(JsonWriter, PrettyValueNestsAtTheWritersIndentation) {
    Writer writer;
    writer.begin_object();
    writer.key("extra");
    // nlohmann reads a braced list as an object only when each element is a pair starting with a
    // string. So {1, {{"k", "v"}}} is an array holding 1 and an object.
    writer.json_value(nlohmann::json{{"list", {1, {{"k", "v"}}}}, {"n", 2}});
    writer.end_object();
    EXPECT_EQ(writer.text(),
              "{\n"
              "  \"extra\": {\n"
              "    \"list\": [\n"
              "      1,\n"
              "      {\n"
              "        \"k\": \"v\"\n"
              "      }\n"
              "    ],\n"
              "    \"n\": 2\n"
              "  }\n"
              "}");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string value;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"tab\tquote\"back\\slash", "\"tab\\tquote\\\"back\\\\slash\""},
        {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
        {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x0b\x1b", "\"\\u000b\\u001b\""},
        {"/ \x7f \xc3\xa9 \xf0\x9f\x98\x80", "\"/ \x7f \xc3\xa9 \xf0\x9f\x98\x80\""},
    };
    for (const Case& c : cases) {
        std::string out;
        append_string(out, c.value);
        EXPECT_EQ(out, c.text);
        auto back = parse_value(out);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->get<std::string>(), c.value);
    }
}

TEST(JsonWriter, NonFiniteFloatFieldsGetTheirSubstituteAndAreReported) {
    Writer writer(Layout::compact);
    writer.begin_object();
    writer.key("settings");
    writer.begin_object();
    writer.key("scale");
    // The second argument is what gets written when the first is not finite; the finite 3.0 below
    // is written as itself and leaves no path behind.
    writer.float_field(std::numeric_limits<double>::quiet_NaN(), 100.0);
    writer.key("gap");
    writer.float_field(3.0, 0.0);
    writer.end_object();
    writer.key("binds");
    writer.begin_array();
    // This empty element shifts the next one to index 1, so the expected path binds[1].volume
    // proves that elements are counted.
    writer.begin_object();
    writer.end_object();
    writer.begin_object();
    writer.key("volume");
    writer.float_field(-std::numeric_limits<double>::infinity(), 0.0);
    writer.end_object();
    writer.end_array();
    writer.key("free");
    // float_value has no substitute: infinity turns into null and is not reported.
    writer.float_value(std::numeric_limits<double>::infinity());
    writer.end_object();
    EXPECT_EQ(writer.text(), R"({"settings":{"scale":100.0,"gap":3.0},"binds":[{},{"volume":0.0}],"free":null})");
    EXPECT_EQ(writer.substituted_paths(), (std::vector<std::string>{"settings.scale", "binds[1].volume"}));
}

TEST(JsonWriter, ParsedValuesWriteBackUnchanged) {
    // The text is already compact with sorted keys, so equality is possible at all. Its integers
    // include both 64-bit extremes, which a detour through double would alter.
    const std::string text =
        R"({"a":[1,-1,1.5,1e-6,1e16,18446744073709551615,-9223372036854775808,true,null,"s\n\u0001"],"b":{},"c":[]})";
    auto value = parse_value(text);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(to_text(*value), text);
}

}  // namespace
}  // namespace json_writer_test
}  // namespace pexlor::core::json
