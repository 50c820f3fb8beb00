#pragma once
// The fixed texts of read errors. Record readers fill these templates; the
// text reader then appends " at line {} column {}".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pexlor::core::json {

// Short names of the number kinds in "expected" parts.
inline constexpr std::string_view expect_u32 = "u32";
inline constexpr std::string_view expect_u64 = "u64";
inline constexpr std::string_view expect_i32 = "i32";
inline constexpr std::string_view expect_f64 = "f64";
inline constexpr std::string_view expect_bool = "a boolean";
inline constexpr std::string_view expect_string = "a string";
inline constexpr std::string_view expect_sequence = "a sequence";
// Array form of a record given more elements than it has fields (value form).
inline constexpr std::string_view expect_fewer_elements = "fewer elements in array";

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}"
std::string invalid_length(std::size_t length, std::string_view expected);
// "missing field `{key}`"
std::string missing_field(std::string_view key);
// "duplicate field `{key}`"
std::string duplicate_field(std::string_view key);

// Descriptions of a value found, for the first placeholder of invalid_type
// and invalid_value.
inline constexpr std::string_view found_null = "null";
inline constexpr std::string_view found_sequence = "sequence";
inline constexpr std::string_view found_map = "map";
std::string describe_bool(bool value);                 // boolean `true`
std::string describe_unsigned(std::uint64_t value);    // integer `5`
std::string describe_signed(std::int64_t value);       // integer `-5`
std::string describe_float(double value);              // floating point `14.0`
std::string describe_string(std::string_view value);   // string "a\"b"
// The description of any JSON value by its kind, as above.
std::string describe(const nlohmann::json& value);

}  // namespace pexlor::core::json
