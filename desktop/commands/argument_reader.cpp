#include "desktop/commands/argument_reader.hpp"

#include <utility>

#include "core/json/error_text.hpp"
#include "core/json/value_reader.hpp"
#include "core/store/record_value.hpp"
#include "core/store/text_bounds.hpp"

namespace pexlor::desktop {

namespace {

constexpr std::string_view kMissing = "missing";

// Every failure keeps its cause; a success becomes the variant.
template <class T>
std::expected<ArgumentValue, std::string> as_argument(std::expected<T, std::string> read) {
    if (!read) return std::unexpected(std::move(read.error()));
    return ArgumentValue(std::move(*read));
}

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

// A record that reads but carries an over-long text is refused like one that does not read.
template <class Record>
std::expected<ArgumentValue, std::string> bounded_record(std::expected<Record, std::string> read,
                                                         std::optional<std::string> (*over_long)(const Record&)) {
    if (read)
        if (auto refused = over_long(*read)) return std::unexpected(std::move(*refused));
    return as_argument(std::move(read));
}

std::expected<ArgumentValue, std::string> read_record(const nlohmann::json& value, std::string_view key) {
    if (key == "bind") return bounded_record(core::deserialize_bind(value), core::over_long_bind_text);
    return bounded_record(core::deserialize_profile(value), core::over_long_profile_text);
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
    const nlohmann::json* value = nullptr;
    if (arguments.is_object()) {
        const auto found = arguments.find(key);
        if (found != arguments.end()) value = &*found;
    }
    if (value == nullptr) {
        if (kind == ArgumentKind::optional_integer) return ArgumentValue(std::optional<std::int32_t>());
        return std::unexpected(std::string(kMissing));
    }
    switch (kind) {
        case ArgumentKind::text: return as_argument(core::json::string_from_value(*value));
        case ArgumentKind::boolean: return as_argument(core::json::bool_from_value(*value));
        case ArgumentKind::integer: return as_argument(core::json::i32_from_value(*value));
        case ArgumentKind::integer_list: return read_integer_list(*value);
        case ArgumentKind::optional_integer: {
            if (value->is_null()) return ArgumentValue(std::optional<std::int32_t>());
            auto number = core::json::i32_from_value(*value);
            if (!number) return std::unexpected(std::move(number.error()));
            return ArgumentValue(std::optional<std::int32_t>(*number));
        }
        case ArgumentKind::any: return ArgumentValue(*value);
        case ArgumentKind::record: return read_record(*value, key);
    }
    return std::unexpected(std::string(kMissing));
}

}  // namespace pexlor::desktop
