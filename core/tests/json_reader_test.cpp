/*
 * Checks the JSON reader at three levels: whole values through parse_value, single typed reads and
 * skips through Reader, and records through read_record. Much of the work is table driven: a row
 * pairs an input text with the value or the exact error it must give, line and column included, so
 * rewording an error or shifting its position breaks rows here. A Reader is consumed in step with
 * its text, so the begin, key, element, value and end calls have to follow the order of the input.
 * The record tests share one small struct, its field tables and read_frame, which joins them to
 * the typed reads.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/record_reader.hpp"

namespace pexlor::core::json {
namespace json_reader_test {
namespace {

using Type = nlohmann::json::value_t;

TEST(JsonReader, NumberKinds) {
    struct Case {
        std::string text;
        nlohmann::json value;  // its kind is part of the expectation
    };
    // Integers without a sign come back unsigned and negative ones signed. One step past either
    // 64-bit limit, as in 18446744073709551616, the value turns into a float instead of failing. A
    // fraction or an exponent makes a float even when the value is whole, so 14.0 and 1e2 are
    // floats. Numbers too small for a double become zero without an error.
    const Case cases[] = {
        {"0", 0u},
        {"17", 17u},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 18446744073709551616.0},
        {"-1", std::int64_t{-1}},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", -9223372036854775809.0},
        {"1.0", 1.0},
        {"14.0", 14.0},
        {"1e2", 100.0},
        {"1E+2", 100.0},
        {"-2.5e-3", -0.0025},
        {"1e-400", 0.0},
        {"0.01e-400", 0.0},
        {"5e-324", 5e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = parse_value(c.text);
        // ASSERT leaves the test at the first failing row, which keeps the dereferences below from
        // touching a result that holds an error.
        ASSERT_TRUE(value) << value.error();
        // The kind needs its own check because nlohmann compares numbers across kinds: an integer
        // 1 equals a float 1.0, so the value comparison alone would let a wrong kind through.
        EXPECT_EQ(value->type(), c.value.type());
        EXPECT_EQ(*value, c.value);
    }
}

// An integer cannot hold a negative zero, so `-0` is read as a float although it has neither
// fraction nor exponent.
TEST(JsonReader, NegativeZeroAndNegativeUnderflowAreFloatNegativeZero) {
    for (const char* text : {"-0", "-0.0", "-1e-400"}) {
        SCOPED_TRACE(text);
        auto value = parse_value(text);
        ASSERT_TRUE(value) << value.error();
        ASSERT_EQ(value->type(), Type::number_float);
        // Negative zero compares equal to 0.0, so only the sign bit can show that the minus was
        // kept.
        EXPECT_TRUE(std::signbit(value->get<double>()));
        EXPECT_EQ(value->get<double>(), 0.0);
    }
}

TEST(JsonReader, SyntaxErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"+1", "expected value at line 1 column 1"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {std::string(400, '9'), "number out of range at line 1 column 400"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"a\\x\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"// note\n1", "expected value at line 1 column 1"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"{}\n\n  {}", "trailing characters at line 3 column 3"},
        {"\v1", "expected value at line 1 column 1"},
        {"[\n1,\n\n  ]", "trailing comma at line 4 column 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = parse_value(c.text);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), c.error);
    }
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
    auto value = parse_value(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00)" "\xc3\xa9\"");
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->get<std::string>(), "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

// Plain runs are scanned a word at a time: a byte that needs attention is
// found at every place within and across words, and one past the end of a
// long run is not taken for part of it.
TEST(JsonReader, LongStringsNoticeEverySpecialByte) {
    struct Special {
        const char* name;
        std::string bytes;
        std::optional<std::string> decoded;  // none: the read fails
    };
    const Special specials[] = {
        {"an escape", "\\n", "\n"},
        {"a quote ending the string early", "\"", std::nullopt},
        {"a control character", "\x1f", std::nullopt},
        {"a two-byte character", "\xc3\xa9", "\xc3\xa9"},
        {"a byte that is not UTF-8", "\xff", std::nullopt},
        {"DEL, which is plain", "\x7f", "\x7f"},
        {"a space, which is plain", " ", " "},
    };
    for (const Special& special : specials) {
        // Twenty positions cover every offset within an eight-byte word and cross into the
        // following words.
        for (std::size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(std::string(special.name) + " at " + std::to_string(at));
            // The two runs always add up to 19 plain bytes, so only the place of the special bytes
            // changes between rounds.
            const std::string before(at, 'A'), after(19 - at, '/');
            // With a quote as the special byte the string ends early, and what follows it is
            // refused as trailing characters. This holds even at position 19, where a lone extra
            // quote is left over.
            auto value = parse_value("\"" + before + special.bytes + after + "\"");
            if (special.decoded) {
                ASSERT_TRUE(value) << value.error();
                EXPECT_EQ(value->get<std::string>(), before + *special.decoded + after);
            } else {
                EXPECT_FALSE(value);
            }
        }
    }
    // The opening quote and 40 letters make 41 bytes, so the error must sit at column 41, where
    // the text ends.
    auto unterminated = parse_value("\"" + std::string(40, 'x'));
    ASSERT_FALSE(unterminated);
    EXPECT_EQ(unterminated.error(), "EOF while parsing a string at line 1 column 41");
}

TEST(JsonReader, RepeatedKeyInAValueKeepsTheLast) {
    auto value = parse_value(R"({"b":1,"a":[true,null],"b":{"x":2.5}})");
    ASSERT_TRUE(value) << value.error();
    // dump writes the keys sorted, so `a` comes first although `b` opens the input. The later `b`
    // replaces the earlier one whole, even with a value of another kind. Records behave
    // differently and refuse a repeated field.
    EXPECT_EQ(value->dump(), R"({"a":[true,null],"b":{"x":2.5}})");
}

// Builds `depth` arrays inside one another, the innermost empty; a depth of 2 gives `[[]]`. The
// opening bracket of level n is at column n, which makes the expected error columns easy to
// derive.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, ValuesNestAtMost127Levels) {
    EXPECT_TRUE(parse_value(nested_arrays(127)));
    auto deep = parse_value(nested_arrays(128));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 128");

    // Objects and arrays draw on the same limit: after 127 arrays the brace at column 128 is one
    // level too many.
    auto objects = parse_value(std::string(127, '[') + "{}" + std::string(127, ']'));
    ASSERT_FALSE(objects);
    EXPECT_EQ(objects.error(), "recursion limit exceeded at line 1 column 128");

    // The second argument lowers the limit. With 2 allowed, the third bracket fails at column 3.
    auto capped = parse_value(nested_arrays(3), 2);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), "recursion limit exceeded at line 1 column 3");
}

TEST(JsonReader, ContainersOfRecordsCountTowardTheDepth) {
    // Two levels opened by the typed reader leave 125 for a value inside.
    for (const auto& [inner, ok] : {std::pair{std::size_t{125}, true}, std::pair{std::size_t{126}, false}}) {
        const std::string text = "{\"a\":[" + nested_arrays(inner) + "]}";
        Reader reader(text);
        ASSERT_TRUE(reader.begin_object("map"));
        std::string_view key;
        // The result carries a bool, so value() is needed: testing the result itself would only
        // show that no error occurred, not that a key was found.
        ASSERT_TRUE(reader.next_key(key).value());
        ASSERT_TRUE(reader.begin_array("a sequence"));
        ASSERT_TRUE(reader.next_element().value());
        // With the object and the array already open, 125 more levels reach the limit of 127
        // exactly, and 126 go past it.
        EXPECT_EQ(reader.read_value().has_value(), ok);
    }
}

TEST(JsonReader, SkipsValuesOfAnyDepthAndValidatesThem) {
    const std::size_t depth = 200000;
    // The nesting is far beyond what parse_value allows, and 1e999 would be out of range there.
    // Skipping accepts both, since it checks the syntax but neither limits the depth nor converts
    // numbers.
    std::string text = "{\"skip\":" + std::string(depth, '[') + "{\"k\":[1e999,\"s\",null]}" + std::string(depth, ']') + "}";
    Reader reader(text);
    ASSERT_TRUE(reader.begin_object("map"));
    std::string_view key;
    ASSERT_TRUE(reader.next_key(key).value());
    EXPECT_EQ(key, "skip");
    auto skipped = reader.skip_value();
    ASSERT_TRUE(skipped) << skipped.error();
    // The skip must stop right after the value: next_key then meets the closing brace and reports
    // no further key, and only after that can the object be ended and the input finished.
    EXPECT_FALSE(reader.next_key(key).value());
    EXPECT_TRUE(reader.end_object());
    EXPECT_TRUE(reader.finish());

    // Skipped text still has to be well formed, down to escapes inside strings and literals cut
    // short.
    for (const char* bad : {"[1,]", "{\"a\"}", "[{\"a\":1,}]", "[1 2]", "[\"\\q\"]", "[tru]", "{\"a\":1", "[[]"}) {
        SCOPED_TRACE(bad);
        Reader bad_reader(bad);
        EXPECT_FALSE(bad_reader.skip_value());
    }
}

// Typed readers: each row reads one value with one reader and expects its error.
TEST(JsonReader, TypedValueErrors) {
    using Read = std::function<std::string(Reader&)>;
    // Wraps a Reader method so that methods with different result types fit one table. The wrapper
    // drops the value and returns either the error text or `ok`, which is why successful rows
    // expect `ok`.
    const auto error_of = [](auto method) -> Read {
        return [method](Reader& reader) {
            auto value = (reader.*method)();
            return value ? std::string("ok") : value.error();
        };
    };
    const Read u32 = error_of(&Reader::read_u32);
    const Read u64 = error_of(&Reader::read_u64);
    const Read i32 = error_of(&Reader::read_i32);
    const Read f64 = error_of(&Reader::read_f64);
    const Read boolean = error_of(&Reader::read_bool);
    const Read string = error_of(&Reader::read_string);
    const Read optional_string = error_of(&Reader::read_optional_string);
    struct Case {
        // Refers to one of the wrappers declared above, which must outlive the table.
        const Read& read;
        std::string text;
        std::string error;
    };
    // A number of the wrong kind is an invalid type, while an integer outside the target's range
    // is an invalid value: for u32, `14.0` is the former and `-1` the latter. Scalars are reported
    // at their last byte, after they have been read. Arrays and objects are reported before their
    // opening bracket is consumed, so `[` at the start gives column 0 and two leading spaces give
    // column 2. Floats are described in normalized form, so `1e1` appears as `10.0`.
    const Case cases[] = {
        {u32, "14", "ok"},
        {u32, "4294967295", "ok"},
        {u32, "14.0", "invalid type: floating point `14.0`, expected u32 at line 1 column 4"},
        {u32, "1e1", "invalid type: floating point `10.0`, expected u32 at line 1 column 3"},
        {u32, "-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
        {u32, "4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        {u32, "-0", "invalid type: floating point `-0.0`, expected u32 at line 1 column 2"},
        {u32, "\"5\"", "invalid type: string \"5\", expected u32 at line 1 column 3"},
        {u32, "  null", "invalid type: null, expected u32 at line 1 column 6"},
        {u64, "18446744073709551615", "ok"},
        {u64, "-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
        {u64, "1.5", "invalid type: floating point `1.5`, expected u64 at line 1 column 3"},
        {u64, "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
        {i32, "-2147483648", "ok"},
        {i32, "2147483648", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
        {i32, "-2147483649", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
        {i32, "12.0", "invalid type: floating point `12.0`, expected i32 at line 1 column 4"},
        {f64, "24", "ok"},
        {f64, "-3", "ok"},
        {f64, "1e308", "ok"},
        {f64, "1e309", "number out of range at line 1 column 5"},
        {f64, "\"big\"", "invalid type: string \"big\", expected f64 at line 1 column 5"},
        {f64, "null", "invalid type: null, expected f64 at line 1 column 4"},
        {f64, "[\n1]", "invalid type: sequence, expected f64 at line 1 column 0"},
        {boolean, "false", "ok"},
        {boolean, "1", "invalid type: integer `1`, expected a boolean at line 1 column 1"},
        {boolean, "\"true\"", "invalid type: string \"true\", expected a boolean at line 1 column 6"},
        {boolean, "  {\"a\":1}", "invalid type: map, expected a boolean at line 1 column 2"},
        {boolean, "trUe", "expected ident at line 1 column 3"},
        {boolean, "x", "expected value at line 1 column 1"},
        {boolean, "", "EOF while parsing a value at line 1 column 0"},
        {string, "null", "invalid type: null, expected a string at line 1 column 4"},
        {string, "true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
        {string, "-7", "invalid type: integer `-7`, expected a string at line 1 column 2"},
        {optional_string, "null", "ok"},
        {optional_string, "\"x\"", "ok"},
        {optional_string, "false", "invalid type: boolean `false`, expected a string at line 1 column 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh reader for each row keeps one row's position and failure from affecting the
        // next.
        Reader reader(c.text);
        EXPECT_EQ(c.read(reader), c.error);
    }
}

TEST(JsonReader, StringDescriptionEscapesQuotesBackslashesAndControls) {
    Reader reader(R"("a\"b\\c\n\u0001")");
    auto value = reader.read_bool();
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "invalid type: string \"a\\\"b\\\\c\\n\\u{1}\", expected a boolean at line 1 column 17");
}

TEST(JsonReader, FinishRefusesAnythingButWhitespace) {
    Reader reader("true \r\n\t");
    ASSERT_TRUE(reader.read_bool());
    EXPECT_TRUE(reader.finish());
    Reader two("true false");
    ASSERT_TRUE(two.read_bool());
    // finish passes over the space and reports the first byte that is not whitespace, here the `f`
    // at column 6.
    auto end = two.finish();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), "trailing characters at line 1 column 6");
}

// A small record: `pixels` required, `delay` defaulted, `time` with alias `t`.
struct Frame {
    std::string pixels;
    std::uint32_t delay = 0;
    double time = 0.0;
};
// The order matters twice: a field's index is what read_record hands to the callback in
// read_frame, and it is also the field's place in the array form. Reordering these entries means
// changing that switch too.
constexpr FieldKey frame_fields[] = {{"pixels", true}, {"delay"}, {"time"}};
// The number is an index into frame_fields, so `t` stands for `time` and has to follow it if the
// fields move.
constexpr FieldAlias frame_aliases[] = {{"t", 2}};
constexpr RecordShape frame_shape{"struct Frame", ArrayForm::counted, frame_fields, frame_aliases};
// Same fields, but the array form is refused, so `["p"]` fails as a sequence of the wrong type.
constexpr RecordShape frame_object_shape{"struct Frame", ArrayForm::none, frame_fields, frame_aliases};

// Reads one Frame from the whole text. read_record matches keys or array places to fields and
// calls back with the index, and the callback reads the value into the frame. Fields that are
// absent keep the defaults set in Frame.
Result<Frame> read_frame(std::string_view text, const RecordShape& shape = frame_shape) {
    Reader reader(text);
    Frame frame;
    // Each call must consume exactly the value of its field. Returning the result of assign passes
    // a failed read on, so its error reaches the caller with its position.
    auto ok = read_record(reader, shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return assign(frame.pixels, reader.read_string());
            case 1: return assign(frame.delay, reader.read_u32());
            default: return assign(frame.time, reader.read_f64());
        }
    });
    if (!ok) return std::unexpected(ok.error());
    // A complete record may still be followed by other text; without this step `{"pixels":"p"} {}`
    // would be accepted.
    if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    return frame;
}

TEST(JsonRecordReader, AcceptsObjectAndArrayForms) {
    struct Case {
        std::string text;
        Frame frame;
    };
    const Case cases[] = {
        {R"({"pixels":"p"})", {"p", 0, 0.0}},
        {R"({"delay":5,"pixels":"p","time":2})", {"p", 5, 2.0}},
        {R"({"pi\u0078els":"p","t":1.5})", {"p", 0, 1.5}},
        {R"({"Pixels":1,"pixels":"p","other":[[{"a":{}}]],"other":"again"})", {"p", 0, 0.0}},
        {R"(["p"])", {"p", 0, 0.0}},
        {R"(["p",7,0.25])", {"p", 7, 0.25}},
        {" \n[ \"p\" , 7 ] ", {"p", 7, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto frame = read_frame(c.text);
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(frame->pixels, c.frame.pixels);
        EXPECT_EQ(frame->delay, c.frame.delay);
        EXPECT_EQ(frame->time, c.frame.time);
    }
}

TEST(JsonRecordReader, RecordErrorsAndTheirPositions) {
    struct Case {
        std::string text;
        std::string error;
        bool object_only = false;
    };
    // A missing field is reported at the closing brace. A duplicate is found after the key and any
    // whitespace behind it but before the colon, so a space there moves column 22 to 23. It is
    // named by the field and not by the spelling used, so `t` after `time` still reports `time`.
    // In an array, a fourth element counts as trailing characters, while a comma directly before
    // the bracket is a trailing comma.
    const Case cases[] = {
        {R"({"delay":1})", "missing field `pixels` at line 1 column 11"},
        {"{\n  \"delay\": 1\n}", "missing field `pixels` at line 3 column 1"},
        {R"({"pixels":"a","pixels":"b"})", "duplicate field `pixels` at line 1 column 22"},
        {R"({"pixels":"a","pixels" : "b"})", "duplicate field `pixels` at line 1 column 23"},
        {R"({"pixels":"a","time":1,"t":2})", "duplicate field `time` at line 1 column 26"},
        {R"({"t":1,"pixels":"a","time":2})", "duplicate field `time` at line 1 column 26"},
        {R"([])", "invalid length 0, expected struct Frame with 3 elements at line 1 column 2"},
        {"[\n]", "invalid length 0, expected struct Frame with 3 elements at line 2 column 1"},
        {R"(["p",1,2,3])", "trailing characters at line 1 column 10"},
        {R"(["p",1,2,])", "trailing comma at line 1 column 10"},
        {R"(["p","1"])", "invalid type: string \"1\", expected u32 at line 1 column 8"},
        {R"({"pixels":"p","delay":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
        {"null", "invalid type: null, expected struct Frame at line 1 column 4"},
        {"\"p\"", "invalid type: string \"p\", expected struct Frame at line 1 column 3"},
        {"12", "invalid type: integer `12`, expected struct Frame at line 1 column 2"},
        {R"(["p"])", "invalid type: sequence, expected struct Frame at line 1 column 0", true},
        {R"({"pixels":"p",})", "trailing comma at line 1 column 15"},
        {R"({"pixels":"p"} {})", "trailing characters at line 1 column 16"},
        {R"({"pixels":"p","x":[1,]})", "trailing comma at line 1 column 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto frame = read_frame(c.text, c.object_only ? frame_object_shape : frame_shape);
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error(), c.error);
    }
}

}  // namespace
}  // namespace json_reader_test
}  // namespace pexlor::core::json
