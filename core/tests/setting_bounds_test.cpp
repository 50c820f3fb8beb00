#include "core/store/setting_bounds.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/store/settings_value.hpp"

namespace pexlor::core {
namespace setting_bounds_test {
namespace {

// "status.textSize" as a pointer into the settings' JSON value.
nlohmann::json::json_pointer pointer_of(std::string_view key) {
    std::string path = "/" + std::string(key);
    for (char& c : path)
        if (c == '.') c = '/';
    return nlohmann::json::json_pointer(path);
}

// The value `number` written as the default's kind (integers stay integers),
// and as every element where the setting is a list of numbers.
nlohmann::json written_like(const nlohmann::json& like, double number) {
    if (like.is_array()) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < like.size(); ++i) list.push_back(written_like(like[i], number));
        return list;
    }
    if (like.is_number_integer()) return static_cast<std::int64_t>(number);
    return number;
}

// The first number of a setting's value: itself, or the first of its list.
double first_number(const nlohmann::json& value) { return (value.is_array() ? value.at(0) : value).get<double>(); }

// What the store keeps of changed settings: the section normalisers run,
// the top-level keys go in as read.
Settings stored(Settings settings) {
    settings.status = normalize_status_settings(std::move(settings.status));
    settings.cursor = normalize_cursor_settings(std::move(settings.cursor));
    settings.audio = normalize_audio_settings(std::move(settings.audio));
    return settings;
}

TEST(SettingBounds, EachRowNamesANumberOfTheSettingsOnceWithItsDefaultInside) {
    const nlohmann::json defaults = settings_to_json_value(default_settings());
    std::set<std::string_view> keys;
    for (const SettingBounds& row : setting_bounds) {
        SCOPED_TRACE(std::string(row.key));
        EXPECT_TRUE(keys.insert(row.key).second) << "a second row";
        EXPECT_LT(row.low, row.high);
        EXPECT_GE(row.step, 0);
        ASSERT_TRUE(defaults.contains(pointer_of(row.key)));
        const nlohmann::json& value = defaults.at(pointer_of(row.key));
        ASSERT_TRUE(value.is_number() || (value.is_array() && !value.empty() && value[0].is_number())) << value;
        EXPECT_GE(first_number(value), row.min());
        EXPECT_LE(first_number(value), row.max());
    }
}

// A value past either bound is held to it where the row says the store holds
// it, and kept as sent where only the window's slider bounds it.
TEST(SettingBounds, TheStoreHoldsJustTheRowsItIsSaidToHold) {
    const nlohmann::json defaults = settings_to_json_value(default_settings());
    for (const SettingBounds& row : setting_bounds) {
        const auto at = pointer_of(row.key);
        const bool held = row.held == BoundsHeld::by_store;
        struct Case {
            double sent, bound;
        };
        for (const auto& [sent, bound] : {Case{row.min() - 1, row.min()}, Case{row.max() + 1, row.max()}}) {
            SCOPED_TRACE(std::string(row.key) + " " + std::to_string(sent));
            nlohmann::json value = defaults;
            value[at] = written_like(defaults.at(at), sent);
            const auto read = deserialize_settings(value);
            ASSERT_TRUE(read) << read.error();
            const nlohmann::json kept = settings_to_json_value(stored(*read)).at(at);
            EXPECT_EQ(kept, written_like(defaults.at(at), held ? bound : sent));
        }
    }
}

}  // namespace
}  // namespace setting_bounds_test
}  // namespace pexlor::core
