#pragma once
// Helpers for tests of the JSON values exchanged with the settings window.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace pexlor::core::testing_support {

inline nlohmann::json parse(std::string_view text) {
    auto value = json::parse_value(text);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : nlohmann::json();
}

inline std::vector<std::string> keys_of(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : object.items()) keys.push_back(key);
    return keys;
}

}  // namespace pexlor::core::testing_support
