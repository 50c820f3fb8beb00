#pragma once
// A settings value from the settings window becomes part of the store text,
// whose reader refuses more than 127 nested levels. A value that would lie
// deeper would make the saved store unreadable at the next start, so the
// readers of window values refuse it first.
#include <cstddef>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::core {

// Levels of the store text at which the settings window's objects lie.
inline constexpr std::size_t settings_store_level = 2;  // the root holds `settings`
inline constexpr std::size_t audio_store_level = 3;     // `settings` holds `audio`

// Fails with "invalid value: {found}, expected ..." for the first member
// (in key order) of `object` that would nest deeper than level 127 of the
// store text when `object` lies at `level`. Anything but an object passes.
std::expected<void, std::string> check_store_depth(const nlohmann::json& object, std::size_t level);

// check_store_depth for a whole settings object from the window.
inline std::expected<void, std::string> check_settings_value_depth(const nlohmann::json& settings) {
    return check_store_depth(settings, settings_store_level);
}

}  // namespace pexlor::core
