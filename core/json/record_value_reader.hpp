#pragma once
// Reading one record from a JSON value (not text) with the record rules of
// record_reader.hpp, and no positions in the texts:
//  - object form: members in the object's (sorted) key order, so the first
//    bad member in that order fails; a field reached under both its key and
//    an alias fails with "duplicate field `{primary}`"; after all members,
//    the first missing required field in field order fails;
//  - array form (when the shape has one): elements fill the fields in order;
//    too few for a required field fail with the counted expecting text, more
//    elements than fields with "fewer elements in array" (after the fields
//    were read);
//  - any other value: "invalid type: {found}, expected {expecting}".
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/error_text.hpp"
#include "core/json/record_reader.hpp"

namespace pexlor::core::json {

// read_field(std::size_t field, const nlohmann::json& member) -> Result<void>;
// on_unknown(const std::string& key, const nlohmann::json& member) -> Result<void>.
template <class ReadField, class OnUnknown>
Result<void> read_record_value(const nlohmann::json& value, const RecordShape& shape, ReadField&& read_field,
                               OnUnknown&& on_unknown) {
    if (value.is_array() && shape.array_form()) {
        const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
        const std::size_t count = std::min(elements.size(), shape.fields.size());
        for (std::size_t field = 0; field < count; ++field)
            if (auto ok = read_field(field, elements[field]); !ok) return ok;
        for (std::size_t field = count; field < shape.fields.size(); ++field)
            if (shape.fields[field].required)
                return std::unexpected(invalid_length(count, shape.counted_expecting()));
        if (elements.size() > shape.fields.size())
            return std::unexpected(invalid_length(elements.size(), expect_fewer_elements));
        return {};
    }
    if (!value.is_object()) return std::unexpected(invalid_type(describe(value), shape.expecting));

    std::bitset<max_record_fields> seen;
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        const std::size_t field = detail::find_field(shape, key);
        if (field == shape.fields.size()) {
            if (auto ok = on_unknown(key, member); !ok) return ok;
            continue;
        }
        if (seen[field]) return std::unexpected(duplicate_field(shape.fields[field].key));
        seen[field] = true;
        if (auto ok = read_field(field, member); !ok) return ok;
    }
    for (std::size_t field = 0; field < shape.fields.size(); ++field)
        if (shape.fields[field].required && !seen[field])
            return std::unexpected(missing_field(shape.fields[field].key));
    return {};
}

// As above; undeclared members are skipped.
template <class ReadField>
Result<void> read_record_value(const nlohmann::json& value, const RecordShape& shape, ReadField&& read_field) {
    return read_record_value(value, shape, std::forward<ReadField>(read_field),
                             [](const std::string&, const nlohmann::json&) -> Result<void> { return {}; });
}

}  // namespace pexlor::core::json
