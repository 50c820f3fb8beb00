/*
 * Adds the depth of each direct member to the level of the object holding it, and stops at the
 * first sum over the limit.
 */
#include "core/store/settings_value_depth.hpp"

#include "core/json/error_text.hpp"
#include "core/json/reader.hpp"
#include "core/json/value_reader.hpp"

namespace pexlor::core {

std::expected<void, std::string> check_store_depth(const nlohmann::json& object, std::size_t level) {
    if (!object.is_object()) return {};
    for (const auto& [key, member] : object.get_ref<const nlohmann::json::object_t&>()) {
        // At level 2 a member of depth 125 reaches 127 and passes; one of depth 126 reaches 128
        // and fails.
        if (level + json::nesting_depth(member) > json::max_nesting)
            return std::unexpected(json::invalid_value(
                json::describe(member), "a value nested at most 127 levels deep in the store text"));
    }
    return {};
}

}  // namespace pexlor::core
