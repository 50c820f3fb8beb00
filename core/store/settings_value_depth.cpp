#include "core/store/settings_value_depth.hpp"

#include "core/json/error_text.hpp"
#include "core/json/reader.hpp"
#include "core/json/value_reader.hpp"

namespace pexlor::core {

namespace {

// The store text's root object holds `settings`.
constexpr std::size_t settings_level = 2;

}  // namespace

std::expected<void, std::string> check_settings_value_depth(const nlohmann::json& settings) {
    if (!settings.is_object()) return {};
    for (const auto& [key, member] : settings.get_ref<const nlohmann::json::object_t&>()) {
        if (settings_level + json::nesting_depth(member) > json::max_nesting)
            return std::unexpected(json::invalid_value(
                json::describe(member), "a value nested at most 127 levels deep in the store text"));
    }
    return {};
}

}  // namespace pexlor::core
