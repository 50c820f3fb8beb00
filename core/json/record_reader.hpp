#pragma once
// Reading one record (a struct of the store text) with the record rules:
//  - object form: keys matched exactly (after escapes); a declared key, or
//    an alias of one, given twice fails with "duplicate field `{primary}`";
//    an undeclared key goes to on_unknown (which must read or skip its
//    value); at the end the first required field that did not occur, in
//    field order, fails with "missing field `{}`";
//  - array form (when the shape takes one): elements fill the fields in
//    order; ending before a required field fails with "invalid length
//    {elements}, expected {expecting} with {fields} elements"; more elements
//    than fields fail ("trailing characters");
//  - any other value: "invalid type: {found}, expected {expecting}".
// Fields that did not occur are left as they are: start from the defaults.
//
//     constexpr FieldKey frame_fields[] = {{"pixels", true}, {"delay"}};
//     constexpr RecordShape frame_shape{"struct AnimationFrame", ArrayForm::counted, frame_fields};
//     AnimationFrame frame;
//     auto ok = read_record(reader, frame_shape, [&](std::size_t field) -> Result<void> {
//         if (field == 0) return assign(frame.pixels, reader.read_string());
//         return assign(frame.delay, reader.read_u32());
//     });
#include <bitset>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/error_text.hpp"
#include "core/json/reader.hpp"

namespace pexlor::core::json {

struct FieldKey {
    std::string_view key;
    bool required = false;
};

struct FieldAlias {
    std::string_view alias;
    std::size_t field;
};

inline constexpr std::size_t max_record_fields = 64;

// Whether a record may also be written as an array of its fields in order.
// A record without required fields never ends too early, so its array form
// has no length error to name its count in (StoreData).
enum class ArrayForm { none, counted, uncounted };

struct RecordShape {
    std::string_view expecting;           // "struct Profile"
    ArrayForm array = ArrayForm::none;
    std::span<const FieldKey> fields;     // in field order, at most max_record_fields
    std::span<const FieldAlias> aliases = {};

    bool array_form() const { return array != ArrayForm::none; }
    // "struct Profile with 9 elements": what an array that ends too early was expected to be.
    std::string counted_expecting() const;
};

// Moves a read value into a field, or passes the error on.
template <class Field, class Value>
Result<void> assign(Field& field, Result<Value>&& value) {
    if (!value) return std::unexpected(std::move(value.error()));
    field = std::move(*value);
    return {};
}

namespace detail {
std::size_t find_field(const RecordShape& shape, std::string_view key);
}

// read_field(std::size_t field) -> Result<void> reads the value at the
// reader's position into that field. on_unknown(std::string_view key) ->
// Result<void> reads or skips an undeclared member's value; the key view
// is valid until the reader's next next_key.
template <class ReadField, class OnUnknown>
Result<void> read_record(Reader& reader, const RecordShape& shape, ReadField&& read_field, OnUnknown&& on_unknown) {
    auto kind = reader.begin_record(shape.expecting, shape.array_form());
    if (!kind) return std::unexpected(std::move(kind.error()));

    if (*kind == ValueKind::array) {
        std::size_t count = 0;
        for (; count < shape.fields.size(); ++count) {
            auto more = reader.next_element();
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
            if (auto ok = read_field(count); !ok) return ok;
        }
        for (std::size_t field = count; field < shape.fields.size(); ++field)
            if (shape.fields[field].required)
                return std::unexpected(reader.container_error(invalid_length(count, shape.counted_expecting())));
        return reader.end_array();
    }

    std::bitset<max_record_fields> seen;
    std::string_view key;
    while (true) {
        auto more = reader.next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        const std::size_t field = detail::find_field(shape, key);
        if (field == shape.fields.size()) {
            if (auto ok = on_unknown(key); !ok) return ok;
            continue;
        }
        if (seen[field]) return std::unexpected(reader.container_error(duplicate_field(shape.fields[field].key)));
        seen[field] = true;
        if (auto ok = read_field(field); !ok) return ok;
    }
    for (std::size_t field = 0; field < shape.fields.size(); ++field)
        if (shape.fields[field].required && !seen[field])
            return std::unexpected(reader.container_error(missing_field(shape.fields[field].key)));
    return reader.end_object();
}

// As above; undeclared members are skipped.
template <class ReadField>
Result<void> read_record(Reader& reader, const RecordShape& shape, ReadField&& read_field) {
    return read_record(reader, shape, std::forward<ReadField>(read_field),
                       [&reader](std::string_view) { return reader.skip_value(); });
}

// A JSON array ("invalid type: {found}, expected a sequence" for any other
// value) appended to `list` element by element: read_item(Item&) ->
// Result<void> reads the element at the reader's position.
template <class Item, class ReadItem>
Result<void> read_array_items(Reader& reader, std::vector<Item>& list, ReadItem&& read_item) {
    if (auto ok = reader.begin_array(expect_sequence); !ok) return ok;
    while (true) {
        auto more = reader.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        Item item{};
        if (auto ok = read_item(item); !ok) return ok;
        list.push_back(std::move(item));
    }
    return reader.end_array();
}

}  // namespace pexlor::core::json
