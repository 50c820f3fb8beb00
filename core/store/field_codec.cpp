/*
 * Holds the codec overloads for lists of 32-bit integers in both the store text and the JSON-value
 * form, plus the conversion of a float to a JSON value. Table rows reach them through overload
 * resolution on the member's type.
 */
#include "core/store/field_codec.hpp"

#include <cmath>

namespace pexlor::core::settings_codec {

// Reads until next_element reports that no more follow, then closes the array. Each failure
// returns before the final move, so the field keeps its earlier list unless the whole array was
// read.
Result<void> read_into(Reader& reader, std::vector<std::int32_t>& field) {
    if (auto ok = reader.begin_array(json::expect_sequence); !ok) return ok;
    std::vector<std::int32_t> values;
    while (true) {
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        auto value = reader.read_i32();
        if (!value) return std::unexpected(std::move(value.error()));
        values.push_back(*value);
    }
    if (auto ok = reader.end_array(); !ok) return ok;
    field = std::move(values);
    return {};
}

void write_into(Writer& writer, const std::vector<std::int32_t>& value) {
    writer.begin_array();
    for (const std::int32_t element : value) writer.signed_value(element);
    writer.end_array();
}

Result<void> value_into(const nlohmann::json& value, std::vector<std::int32_t>& field) {
    if (!value.is_array()) return std::unexpected(json::invalid_type(json::describe(value), json::expect_sequence));
    std::vector<std::int32_t> values;
    values.reserve(value.size());
    for (const auto& element : value) {
        auto number = json::i32_from_value(element);
        if (!number) return std::unexpected(std::move(number.error()));
        values.push_back(*number);
    }
    field = std::move(values);
    return {};
}

// JSON has no NaN or infinity, so such a value becomes null here and the value in memory already
// matches what its text can express.
nlohmann::json to_value(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

nlohmann::json to_value(const std::vector<std::int32_t>& value) {
    nlohmann::json array = nlohmann::json::array();
    for (const std::int32_t element : value) array.push_back(static_cast<std::int64_t>(element));
    return array;
}

}  // namespace pexlor::core::settings_codec
