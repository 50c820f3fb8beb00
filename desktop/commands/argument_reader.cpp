/*
 * Reads one named argument out of a command's JSON and returns it as a variant, or as a text
 * saying why it could not be read. The key is looked up first, then the kind picks the reader, and
 * the readers' results are wrapped into the variant with their error texts kept. No state is held
 * between calls, so the caller gets either a complete value or a cause, never a part of one.
 */
#include "desktop/commands/argument_reader.hpp"

#include <utility>

#include "core/json/error_text.hpp"
#include "core/json/value_reader.hpp"
#include "core/store/record_value.hpp"

namespace pexlor::desktop {

namespace {

constexpr std::string_view kMissing = "missing";

// Every failure keeps its cause; a success becomes the variant.
template <class T>
std::expected<ArgumentValue, std::string> as_argument(std::expected<T, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return ArgumentValue(std::move(*read));
}

// All or nothing: the first element that is no 32-bit integer ends the read, and its index counts
// from zero, so [1, "x"] fails with "element 1: " and the cause. An empty array gives an empty
// list.
std::expected<ArgumentValue, std::string> read_integer_list(const nlohmann::json& value) {
    if (!value.is_array())
        return std::unexpected(core::json::invalid_type(core::json::describe(value), core::json::expect_sequence));
    std::vector<std::int32_t> numbers;
    numbers.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto number = core::json::i32_from_value(value[i]);
        if (!number) return std::unexpected("element " + std::to_string(i) + ": " + number.error());
        numbers.push_back(*number);
    }
    return ArgumentValue(std::move(numbers));
}

// The texts' bounds are the handlers' to hold: only a text that differs
// from the stored record's is refused, and only they see the store.
std::expected<ArgumentValue, std::string> read_record(const nlohmann::json& value, std::string_view key) {
    // Every key other than "bind" is read as a profile.
    if (key == "bind") return as_argument(core::deserialize_bind(value));
    return as_argument(core::deserialize_profile(value));
}

}  // namespace

std::string_view argument_kind_name(ArgumentKind kind) {
    switch (kind) {
        case ArgumentKind::text: return "text";
        case ArgumentKind::boolean: return "boolean";
        case ArgumentKind::integer: return "integer";
        case ArgumentKind::integer_list: return "integerList";
        case ArgumentKind::optional_integer: return "optionalInteger";
        case ArgumentKind::any: return "any";
        case ArgumentKind::record: return "record";
    }
    return "any";
}

std::expected<ArgumentValue, std::string> read_argument(const nlohmann::json& arguments, std::string_view key,
                                                        ArgumentKind kind) {
    // Stays null only when the key is absent. A key that holds a JSON null gives a real pointer,
    // so the two cases can be told apart below.
    const nlohmann::json* value = nullptr;
    if (arguments.is_object()) {
        const auto found = arguments.find(key);
        if (found != arguments.end()) value = &*found;
    }
    if (value == nullptr) {
        // An absent key is a valid answer for this kind alone, and means no number.
        if (kind == ArgumentKind::optional_integer) return ArgumentValue(std::optional<std::int32_t>());
        return std::unexpected(std::string(kMissing));
    }
    switch (kind) {
        case ArgumentKind::text: return as_argument(core::json::string_from_value(*value));
        case ArgumentKind::boolean: return as_argument(core::json::bool_from_value(*value));
        case ArgumentKind::integer: return as_argument(core::json::i32_from_value(*value));
        case ArgumentKind::integer_list: return read_integer_list(*value);
        case ArgumentKind::optional_integer: {
            // An explicit null counts the same as an absent key, while any other value must be a
            // proper integer.
            if (value->is_null()) return ArgumentValue(std::optional<std::int32_t>());
            auto number = core::json::i32_from_value(*value);
            if (!number) return std::unexpected(std::move(number.error()));
            // Wrapped by hand, since a bare number would land in the variant's plain integer and a
            // handler asking for the optional would not find it.
            return ArgumentValue(std::optional<std::int32_t>(*number));
        }
        // Copied as it stands, a JSON null included.
        case ArgumentKind::any: return ArgumentValue(*value);
        case ArgumentKind::record: return read_record(*value, key);
    }
    return std::unexpected(std::string(kMissing));
}

}  // namespace pexlor::desktop
