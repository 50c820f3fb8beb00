/*
 * Resolves member names to field indices and builds the length text for both record readers.
 */
#include "core/json/record_reader.hpp"

#include <fmt/format.h>

namespace pexlor::core::json {

std::string RecordShape::counted_expecting() const {
    return fmt::format("{} with {} element{}", expecting, fields.size(), fields.size() == 1 ? "" : "s");
}

namespace detail {

std::size_t find_field(const RecordShape& shape, std::string_view key) {
    for (std::size_t field = 0; field < shape.fields.size(); ++field)
        if (shape.fields[field].key == key) return field;
    // An alias yields its primary field's index, so both spellings share one duplicate check;
    // fields.size() means undeclared.
    for (const FieldAlias& alias : shape.aliases)
        if (alias.alias == key) return alias.field;
    return shape.fields.size();
}

}  // namespace detail

}  // namespace pexlor::core::json
