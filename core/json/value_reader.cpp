/*
 * Converts one already parsed JSON value to a C++ type, or gives an error that describes the value
 * found and what was expected. The integer readers share one template that tells a wrong type from
 * a number out of range; the others check the type directly. Nesting depth is measured separately,
 * with a work list instead of recursion.
 */
#include "core/json/value_reader.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/json/error_text.hpp"

namespace pexlor::core::json {

namespace {

template <class T>
Result<T> integer_from_value(const nlohmann::json& value, std::string_view expected) {
    using limits = std::numeric_limits<T>;
    // nlohmann may hold a non-negative integer as signed or unsigned, so both go through uint64_t
    // and one upper bound test. For int32_t, 3000000000 exceeds 2147483647 and is an invalid
    // value, not an invalid type.
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(limits::max())) return static_cast<T>(number);
        return std::unexpected(invalid_value(describe_unsigned(number), expected));
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // Only negative numbers get here. An unsigned target has no lower bound to try, so -1 read
        // as uint32_t falls through to the error.
        if constexpr (limits::is_signed)
            if (number >= static_cast<std::int64_t>(limits::min())) return static_cast<T>(number);
        return std::unexpected(invalid_value(describe_signed(number), expected));
    }
    return std::unexpected(invalid_type(describe(value), expected));
}

}  // namespace

Result<bool> bool_from_value(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return std::unexpected(invalid_type(describe(value), expect_bool));
}

Result<std::string> string_from_value(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::unexpected(invalid_type(describe(value), expect_string));
}

Result<std::optional<std::string>> optional_string_from_value(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<std::string>();
    return string_from_value(value);
}

Result<std::uint32_t> u32_from_value(const nlohmann::json& value) {
    return integer_from_value<std::uint32_t>(value, expect_u32);
}

Result<std::uint64_t> u64_from_value(const nlohmann::json& value) {
    return integer_from_value<std::uint64_t>(value, expect_u64);
}

Result<std::int32_t> i32_from_value(const nlohmann::json& value) {
    return integer_from_value<std::int32_t>(value, expect_i32);
}

Result<double> f64_from_value(const nlohmann::json& value) {
    // is_number_integer is also true for unsigned values, so this test comes first: reading 2^63
    // or more as int64_t would turn it negative.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    if (value.is_number_float()) return value.get<double>();
    return std::unexpected(invalid_type(describe(value), expect_f64));
}

std::size_t nesting_depth(const nlohmann::json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the entry. For [[1], {}] the root has
        // depth 1 and both children 2, so the result is 2.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, depth);
        if (node->is_object()) {
            for (const auto& [key, member] : node->get_ref<const nlohmann::json::object_t&>())
                if (member.is_structured()) pending.emplace_back(&member, depth + 1);
        } else {
            for (const auto& element : node->get_ref<const nlohmann::json::array_t&>())
                if (element.is_structured()) pending.emplace_back(&element, depth + 1);
        }
    }
    return deepest;
}

}  // namespace pexlor::core::json
