#pragma once
// Command arguments as the page sends them. Kinds are strict: nothing is
// converted, so the text "true" is no boolean and 3.0 is no integer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/store/records.hpp"

namespace pexlor::desktop {

enum class ArgumentKind { text, boolean, integer, integer_list, optional_integer, any, record };

// The kind's word in the command table the page's mock host keeps.
std::string_view argument_kind_name(ArgumentKind kind);

using ArgumentValue = std::variant<std::string, bool, std::int32_t, std::vector<std::int32_t>,
                                   std::optional<std::int32_t>, nlohmann::json, core::Profile, core::Bind>;

// Reads `key` of `arguments` as `kind`; arguments that are not an object
// count as missing. A record is a `profile` or a `bind` by its key. The
// error is the cause alone, without the key or the command.
std::expected<ArgumentValue, std::string> read_argument(const nlohmann::json& arguments, std::string_view key,
                                                        ArgumentKind kind);

}  // namespace pexlor::desktop
