#pragma once
// `Settings` as the JSON value the settings window sends and receives.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "core/store/settings.hpp"

namespace pexlor::core {

// Every declared key and every `extra` entry, each object's keys in byte order;
// `activeProfileId` and `colorMask` always present (null for none); floats
// as floats, a non-finite one as null; integers as unsigned integers.
nlohmann::json settings_to_json_value(const Settings& settings);

// The store text's reading rules without positions: members in key order
// (the first bad one in that order fails), the aliases `console` and
// `hotkeyConsole`, undeclared members into the `extra` of their object,
// defaults for what is missing. Refuses a member the store text could not
// read back (nested too deep).
std::expected<Settings, std::string> deserialize_settings(const nlohmann::json& value);

}  // namespace pexlor::core
