#pragma once
// Typed reading of JSON values (not text), with the same error texts as the
// text reader and no position: "invalid type: {found}, expected {what}" and,
// for integers out of range, "invalid value: integer `{}`, expected {what}".
// A float field takes any number; an integer field only an integer that fits.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace pexlor::core::json {

Result<bool> bool_from_value(const nlohmann::json& value);
Result<std::string> string_from_value(const nlohmann::json& value);
// null gives none.
Result<std::optional<std::string>> optional_string_from_value(const nlohmann::json& value);
Result<std::uint32_t> u32_from_value(const nlohmann::json& value);
Result<std::uint64_t> u64_from_value(const nlohmann::json& value);
Result<std::int32_t> i32_from_value(const nlohmann::json& value);
Result<double> f64_from_value(const nlohmann::json& value);

// Levels of arrays and objects in `value`, itself counted as the first when
// it is one (0 for a scalar). Iterative: any depth is fine.
std::size_t nesting_depth(const nlohmann::json& value);

}  // namespace pexlor::core::json
