#pragma once
// Profiles and binds as the JSON values the settings window sends and
// receives. Object keys come out in byte order (the value type keeps them so).
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/store/records.hpp"

namespace pexlor::core {

// `animation` only when there is one (never null).
nlohmann::json serialize_profile(const Profile& profile);
// `color` and `asset` only when set (never null); a non-finite float as null.
nlohmann::json serialize_bind(const Bind& bind);

// The store text's record rules without positions: object or array form,
// members in key order (the first bad one in that order fails), undeclared
// members skipped, then the first missing required key in field order.
std::expected<Profile, std::string> deserialize_profile(const nlohmann::json& value);
std::expected<Bind, std::string> deserialize_bind(const nlohmann::json& value);
// A profile's `animation` value: null gives none.
std::expected<std::optional<Animation>, std::string> deserialize_animation(const nlohmann::json& value);

}  // namespace pexlor::core
