/*
 * Pins the JSON text form of Settings in both directions: the bytes written and the values, errors
 * and error positions read back. Tests of reading feed literal JSON through read_text(), which
 * also demands that nothing follows the object. Tests of writing use write_in_store() for the
 * shape found in the store, where the settings sit under a root key, or compact() for a bare
 * object without white space that short snippets can be searched in. The round-trip tests join the
 * two halves: they open the root object by hand, step to its first key and let read_settings()
 * take over from there.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/settings_text.hpp"
#include "tests/support/build_path.hpp"

namespace pexlor::core {
namespace settings_text_test {
namespace {

// finish() runs only once the settings have been read, so a fault inside the object is reported
// before any text left over behind it. Both kinds of failure come back as the error of the same
// result.
json::Result<Settings> read_text(std::string_view text) {
    json::Reader reader(text);
    auto settings = read_settings(reader);
    if (!settings) return settings;
    if (auto end = reader.finish(); !end) return std::unexpected(end.error());
    return settings;
}

// The settings as the store writes them: the value of `settings` in the root.
std::string write_in_store(const Settings& settings, json::Layout layout = json::Layout::pretty,
                           std::vector<std::string>* substituted = nullptr) {
    // The wrapping root object matters for more than the bytes: the paths of substituted numbers
    // start at its key, as in `settings.scale`. A null `substituted` means that the caller does
    // not want that list.
    json::Writer writer(layout);
    writer.begin_object();
    writer.key("settings");
    write_settings(writer, settings);
    writer.end_object();
    if (substituted) *substituted = writer.substituted_paths();
    return writer.take_text();
}

// Here the settings object itself is the root. Compact layout puts no blanks between tokens, so a
// test can search for an exact piece such as `"scale":150.0,`.
std::string compact(const Settings& settings) {
    json::Writer writer(json::Layout::compact);
    write_settings(writer, settings);
    return writer.take_text();
}

// Binary mode keeps line ends as they are on disk, which a byte-for-byte comparison needs. A file
// that can't be opened yields an empty string instead of an error, so the caller has to check for
// that.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SettingsText, DefaultsAreWrittenByteForByte) {
    const std::string golden = read_file(pexlor::testing::build_path(PEXLOR_TEST_DATA_DIR "/default_settings.json"));
    // An empty text means that the file was not found or not readable. Stopping here keeps that
    // apart from a real difference in the written form.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(write_in_store(default_settings()), golden);

    json::Reader reader(golden);
    // read_settings() expects the reader to stand at the value, so the root's brace and its first
    // key are consumed first. The root's closing brace is left unread, since finish() is not
    // called here.
    ASSERT_TRUE(reader.begin_object("map"));
    std::string_view key;
    ASSERT_TRUE(reader.next_key(key).value());
    auto settings = read_settings(reader);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(*settings, default_settings());
}

TEST(SettingsText, MissingKeysTakeTheirDefaults) {
    auto empty = read_text("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, default_settings());

    // An empty section counts the same as an absent one. The integer 150 is accepted for a double
    // field and comes out as 150.0 when written, which the last check looks for.
    auto partial = read_text(R"({"status":{"textSize":30},"scale":150,"audio":{},"cursor":{}})");
    ASSERT_TRUE(partial) << partial.error();
    Settings expected = default_settings();
    expected.status.textSize = 30;  // not clamped on read
    expected.scale = 150.0;
    EXPECT_EQ(*partial, expected);
    EXPECT_NE(compact(*partial).find(R"("scale":150.0,)"), std::string::npos);
}

TEST(SettingsText, ReadAliasesFillThePrimaryFieldsAndAreNotWrittenBack) {
    // At the top level `console` fills `status` and `hotkeyConsole` fills `hotkeyStatus`. Both
    // count as declared keys, so neither may turn up in the top-level extras.
    auto settings = read_text(R"({"console":{"enabled":true,"console":1},"hotkeyConsole":"Alt+Q"})");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_TRUE(settings->status.enabled);
    EXPECT_EQ(settings->hotkeyStatus, "Alt+Q");
    EXPECT_TRUE(settings->extra.empty());
    // Inside a section `console` is an undeclared key.
    EXPECT_EQ(settings->status.extra, (ExtraMap{{"console", 1u}}));
    const std::string text = compact(*settings);
    EXPECT_NE(text.find(R"("hotkeyStatus":"Alt+Q")"), std::string::npos);
    EXPECT_NE(text.find(R"("status":{"enabled":true,)"), std::string::npos);
    // The brace is part of the search on purpose: the undeclared key inside the section is still
    // written, as `"console":1`, and a search for the name alone would find it.
    EXPECT_EQ(text.find("\"console\":{"), std::string::npos);
    EXPECT_EQ(text.find("hotkeyConsole"), std::string::npos);
}

// Holds the wording and the position of each error. ASSERT_FALSE ends the whole test at the first
// text that reads, because error() may only be asked of a failed result.
TEST(SettingsText, ReadErrorsAndTheirPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The column is that of the last character consumed. In `{"status":{},"console":{}}` the
    // second key's closing quote is character 22, and the duplicate is reported there under the
    // primary name, even when the alias came second. A wrong scalar is reported at its end, so
    // `null` gives column 4, but a wrong `[` or `{` is reported before it is consumed, so `[]`
    // gives column 0. The integers 4294967296 and 2147483648 are one above the largest u32 and
    // i32. A number with a fraction or exponent counts as floating point, so `1e1` is refused for
    // a u32 and shown as `10.0`.
    const Case cases[] = {
        {R"({"status":{},"console":{}})", "duplicate field `status` at line 1 column 22"},
        {R"({"console":{},"status":{}})", "duplicate field `status` at line 1 column 22"},
        {R"({"hotkeyStatus":"a","hotkeyConsole":"b"})", "duplicate field `hotkeyStatus` at line 1 column 35"},
        {R"({"hotkeyConsole":"a","hotkeyStatus":"b"})", "duplicate field `hotkeyStatus` at line 1 column 35"},
        {R"({"scale":1,"scale":2})", "duplicate field `scale` at line 1 column 18"},
        {R"({"status":{"enabled":true,"enabled":false}})", "duplicate field `enabled` at line 1 column 35"},
        {"[]", "invalid type: sequence, expected struct Settings at line 1 column 0"},
        {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
        {R"({"scale":"big"})", "invalid type: string \"big\", expected f64 at line 1 column 14"},
        {R"({"scale":1e400})", "number out of range at line 1 column 14"},
        {R"({"magnifierShape":null})", "invalid type: null, expected a string at line 1 column 22"},
        {R"({"colorMask":5})", "invalid type: integer `5`, expected a string at line 1 column 14"},
        {R"({"overlayVisible":1})", "invalid type: integer `1`, expected a boolean at line 1 column 19"},
        {R"({"status":{"textSize":14.0}})", "invalid type: floating point `14.0`, expected u32 at line 1 column 26"},
        {R"({"status":{"textSize":1e1}})", "invalid type: floating point `10.0`, expected u32 at line 1 column 25"},
        {R"({"status":{"textSize":-1}})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
        {R"({"status":{"pingIntervalMs":4294967296}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 38"},
        {R"({"status":[]})", "invalid type: sequence, expected struct StatusSettings at line 1 column 10"},
        {R"({"cursor":"x"})", "invalid type: string \"x\", expected struct CursorSettings at line 1 column 13"},
        {R"({"cursor":{"size":null}})", "invalid type: null, expected f64 at line 1 column 22"},
        {R"({"audio":null})", "invalid type: null, expected struct AudioSettings at line 1 column 13"},
        {R"({"audio":[]})", "invalid type: sequence, expected struct AudioSettings at line 1 column 9"},
        {R"({"audio":{"enabled":null}})", "invalid type: null, expected a boolean at line 1 column 24"},
        {R"({"audio":{"enabled":true,"enabled":true}})", "duplicate field `enabled` at line 1 column 34"},
        {R"({"audio":{"overlaySlices":12.0}})", "invalid type: floating point `12.0`, expected u32 at line 1 column 30"},
        {R"({"audio":{"overlaySlices":-3}})", "invalid value: integer `-3`, expected u32 at line 1 column 28"},
        {R"({"audio":{"customPreamp":2147483648}})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 35"},
        {R"({"audio":{"customGains":[1,2.5]}})", "invalid type: floating point `2.5`, expected i32 at line 1 column 30"},
        {R"({"audio":{"customGains":{}}})", "invalid type: map, expected a sequence at line 1 column 24"},
        {R"({"audio":{"customProfiles":[[]]}})",
         "invalid type: sequence, expected struct AudioCustomProfile at line 1 column 28"},
        {R"({"audio":{"customProfiles":[{"name":"a","name":"b"}]}})", "duplicate field `name` at line 1 column 46"},
        {"{\n  \"scale\": true\n}", "invalid type: boolean `true`, expected f64 at line 2 column 15"},
        {R"({"scale":1,})", "trailing comma at line 1 column 12"},
        {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto settings = read_text(c.text);
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error(), c.error);
    }
}

TEST(SettingsText, UndeclaredKeysGoToExtraAndAreWrittenAfterTheDeclaredOnesInKeyOrder) {
    auto settings = read_text(
        R"({"zeta":1,"alpha":{"b":[1,2.0,{"y":1,"x":-0}],"a":null},"soundEnabled":false,"SCALE":5,)"
        R"("extra":"e","zeta":"last","sc\u0061le":7,"cursor":{"zz":[{}],"enabled":true,"Enabled":18446744073709551616}})");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->scale, 7.0);
    EXPECT_TRUE(settings->cursor.enabled);
    const std::string text = compact(*settings);
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds, so it is kept
    // as a double. `Enabled` comes before `zz` because upper case sorts lower in byte order.
    EXPECT_NE(text.find(R"("outlineColor":"#000000","Enabled":1.8446744073709552e19,"zz":[{}]},"bindPosX")"),
              std::string::npos)
        << text;
    // Objects nested in an extra are sorted as well, `a` before `b` and `x` before `y`, while
    // arrays keep their order. 2.0 stays a float, and `-0` becomes -0.0 because an integer can't
    // carry the sign.
    const std::string tail =
        R"("soundEnabled":false,"SCALE":5,"alpha":{"a":null,"b":[1,2.0,{"x":-0.0,"y":1}]},"extra":"e","zeta":"last"})";
    // Without this a text shorter than the tail would make the subtraction below wrap round, and
    // substr() would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(SettingsText, ExtraValuesNestAtMost127LevelsFromTheRoot) {
    // Depth 2 gives `{"x":[[]]}`. With the object itself, 126 arrays make 127 levels, the most
    // allowed.
    const auto settings_with_depth = [](std::size_t depth) {
        return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    // The settings object is the first level here.
    EXPECT_TRUE(read_text(settings_with_depth(126)));
    auto deep = read_text(settings_with_depth(127));
    ASSERT_FALSE(deep);
    // The five characters `{"x":` come before the brackets, so the 127th bracket, the one that
    // goes too far, is at column 5 + 127 = 132.
    EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 132");
    // Undeclared keys of the records that skip them are not limited, but
    // settings keep every undeclared value, so this limit holds for them.
}

TEST(SettingsText, ReadWriteReadKeepsTheRecord) {
    // The values are picked to strain the text form: very small and very large doubles, quotes, a
    // tab, a two-byte UTF-8 character, negative integers, and extras at the root, in sections and
    // in a custom profile.
    Settings settings = default_settings();
    settings.activeProfileId = "loyw3v28-mv6o0b5b";
    settings.colorMask = "#ff0000";
    settings.scale = 0.00001;
    settings.offsetX = -1e-7;
    settings.magnifierSourceName = "Game \"window\"\t\xc3\xa9";
    settings.audio.customGains = {1, -2, 3};
    settings.audio.customProfiles = {AudioCustomProfile{"curve", -3, {1, 2}, {{"k", {1, 2}}}}};
    settings.audio.extra = {{"zz", nlohmann::json::object({{"b", 1.5}, {"a", -1}})}};
    settings.status.pingHost = "8.8.8.8";
    settings.status.extra = {{"later", true}};
    settings.cursor.size = 1e16;
    settings.extra = {{"future", nlohmann::json::array({1u, "two", nullptr})}};

    const std::string text = write_in_store(settings);
    json::Reader reader(text);
    ASSERT_TRUE(reader.begin_object("map"));
    std::string_view key;
    ASSERT_TRUE(reader.next_key(key).value());
    auto back = read_settings(reader);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, settings);
    // nlohmann::json finds 1 and 1.0 equal, so the comparison of records can't tell when an extra
    // has changed its number kind. Comparing the texts can.
    EXPECT_EQ(write_in_store(*back), text);
}

// JSON has no form for NaN or infinity. Once the three numbers are replaced by their defaults, the
// text has to equal that of untouched settings.
TEST(SettingsText, NonFiniteFloatsAreWrittenAsTheirDefaultsAndReported) {
    Settings settings = default_settings();
    settings.scale = std::numeric_limits<double>::quiet_NaN();
    settings.cursor.size = std::numeric_limits<double>::infinity();
    settings.audio.overlaySize = -std::numeric_limits<double>::infinity();
    std::vector<std::string> substituted;
    const std::string text = write_in_store(settings, json::Layout::pretty, &substituted);
    EXPECT_EQ(text, write_in_store(default_settings()));
    // `audio` is expected before `cursor` although the fields were assigned the other way round,
    // so the list doesn't depend on the order of assignment.
    EXPECT_EQ(substituted,
              (std::vector<std::string>{"settings.scale", "settings.audio.overlaySize", "settings.cursor.size"}));
}

}  // namespace
}  // namespace settings_text_test
}  // namespace pexlor::core
