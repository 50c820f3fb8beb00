#pragma once
// A settings value from the settings window becomes part of the store text,
// whose reader refuses more than 127 nested levels. A value that would lie
// deeper would make the saved store unreadable at the next start, so the
// readers of window values refuse it first.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::core {

// Fails with "invalid value: {found}, expected ..." for the first member
// (in key order) of the settings object that would nest deeper than level
// 127 of the store text, where the settings object itself is level 2.
std::expected<void, std::string> check_settings_value_depth(const nlohmann::json& settings);

}  // namespace pexlor::core
