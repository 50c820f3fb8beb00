/*
 * Builds the wording of read errors. The describe functions turn a found value into a phrase such
 * as integer `5`, and the templates set that phrase beside what was expected. For a value that is
 * already parsed, describe picks the phrase by the stored kind. Nothing is kept between calls.
 */
#include "core/json/error_text.hpp"

#include <cmath>
#include <fmt/format.h>

#include "core/json/float_text.hpp"

namespace pexlor::core::json {

std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string describe_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string describe_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }

std::string describe_signed(std::int64_t value) { return fmt::format("integer `{}`", value); }

std::string describe_float(double value) {
    // NaN and the infinities are answered first because float_text takes finite values only.
    if (std::isnan(value)) return "floating point `NaN`";
    if (std::isinf(value)) return value > 0 ? "floating point `inf`" : "floating point `-inf`";
    // Appended piece by piece: g++ 12 warns (-Wrestrict) on the operator+ chain.
    std::string out = "floating point `";
    out += float_text(value);
    out += '`';
    return out;
}

std::string describe_string(std::string_view value) {
    std::string out = "string \"";
    for (const char c : value) {
        // Compared as unsigned, so the bytes of multi-byte UTF-8 sequences, 0x80 and up, are not
        // negative and pass through unchanged instead of being taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", byte);
                else
                    out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string describe(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::boolean: return describe_bool(value.get<bool>());
        case Type::number_unsigned: return describe_unsigned(value.get<std::uint64_t>());
        case Type::number_integer: return describe_signed(value.get<std::int64_t>());
        case Type::number_float: return describe_float(value.get<double>());
        case Type::string: return describe_string(value.get_ref<const std::string&>());
        case Type::array: return std::string(found_sequence);
        case Type::object: return std::string(found_map);
        // Null lands here, and so would a kind with no case of its own, such as binary.
        default: return std::string(found_null);
    }
}

}  // namespace pexlor::core::json
