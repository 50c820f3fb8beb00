/*
 * Checks that the depth limit applied to a JSON value in memory agrees with what the reader of the
 * store text can take back. Each case goes both ways: as a value through
 * check_settings_value_depth(), and as a Settings record through store_round_trip(), which writes
 * and rereads it. If the two disagreed, settings could be accepted and saved, then fail to load.
 * The audio values and the cap of json::parse_value() are tested on their own.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/audio_settings_value.hpp"
#include "core/store/settings_text.hpp"
#include "core/store/settings_value_depth.hpp"

namespace pexlor::core {
namespace settings_value_depth_test {
namespace {

// Depth 1 is `[]` and depth 3 is `[[[]]]`. Depth 0 gives `[]` too, because the loop doesn't run.
nlohmann::json nested_arrays(std::size_t depth) {
    nlohmann::json value = nlohmann::json::array();
    // json::array() makes clear that a one-element array is wanted, as braces around a single
    // value can also be taken as a copy of it. Moving avoids copying the whole nest again at each
    // step.
    for (std::size_t i = 1; i < depth; ++i) value = nlohmann::json::array({std::move(value)});
    return value;
}

// Reads the settings back from a store text holding them, as start-up does.
json::Result<Settings> store_round_trip(const Settings& settings) {
    json::Writer writer;
    writer.begin_object();
    writer.key("settings");
    write_settings(writer, settings);
    writer.end_object();
    json::Reader reader(writer.text());
    if (auto ok = reader.begin_object("struct StoreData"); !ok) return std::unexpected(ok.error());
    std::string_view key;
    // Only a failure is looked at, not whether a key was found, since the text written above has
    // one.
    if (auto more = reader.next_key(key); !more) return std::unexpected(more.error());
    return read_settings(reader);
}

TEST(SettingsValueDepth, AcceptsExactlyWhatTheStoreCanReadBack) {
    // Top-level extra values start at level 3, section extras at level 4.
    struct Case {
        std::string key;
        nlohmann::json value;
        bool accepted;
    };
    // The root is level 1 and the settings object level 2. For `x`, 125 arrays fill levels 3 to
    // 127 and a 126th would be level 128. Inside `status`, which is level 3 itself, the arrays
    // start one lower, so 124 is the most.
    const Case cases[] = {
        {"x", nested_arrays(125), true},
        {"x", nested_arrays(126), false},
        {"status", {{"x", nested_arrays(124)}}, true},
        {"status", {{"x", nested_arrays(125)}}, false},
        {"x", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // This is the bare settings object, without the root around it, so the check has to count
        // that outer level itself.
        const nlohmann::json value = {{"scale", 1.0}, {c.key, c.value}};
        const auto checked = check_settings_value_depth(value);
        EXPECT_EQ(checked.has_value(), c.accepted);

        // The same content is now put into a record, to ask the store's own writer and reader for
        // their verdict.
        Settings settings = default_settings();
        if (c.key == "status")
            settings.status.extra["x"] = c.value["x"];
        else
            settings.extra[c.key] = c.value;
        EXPECT_EQ(store_round_trip(settings).has_value(), c.accepted);
    }
    const auto refused = check_settings_value_depth({{"x", nested_arrays(126)}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid value: sequence, expected a value nested at most 127 levels deep in the store text");
}

TEST(SettingsValueDepth, AudioValuesFromTheWindowAreCheckedToo) {
    // The audio section is level 3 of the store text, its extras level 4.
    EXPECT_TRUE(audio_settings_from_value({{"x", nested_arrays(124)}}));
    const auto refused = audio_settings_from_value({{"x", nested_arrays(125)}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid value: sequence, expected a value nested at most 127 levels deep in the store text");

    // The same two depths through the store: 124 arrays from level 4 end at level 127, and one
    // more is refused on reading.
    Settings settings = default_settings();
    settings.audio.extra["x"] = nested_arrays(124);
    EXPECT_TRUE(store_round_trip(settings));
    settings.audio.extra["x"] = nested_arrays(125);
    EXPECT_FALSE(store_round_trip(settings));
}

// The default cap lies below 5000, and a cap that is passed in is inclusive: 5000 levels pass with
// a cap of 5000.
TEST(SettingsValueDepth, ParsingOutsideTextHonoursItsCap) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_FALSE(json::parse_value(deep));
    EXPECT_TRUE(json::parse_value(deep, 5000));
}

}  // namespace
}  // namespace settings_value_depth_test
}  // namespace pexlor::core
