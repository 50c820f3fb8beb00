/*
 * Converts `Settings` to and from a JSON value with the same codec tables as the store text, so
 * both forms accept the same keys and aliases. Reading checks the nesting depth first, then fills
 * a default object section by section.
 */
#include "core/store/settings_value.hpp"

#include "core/store/settings_codec.hpp"
#include "core/store/settings_value_depth.hpp"

namespace pexlor::core {

namespace settings_codec {

Result<void> value_into(const nlohmann::json& value, StatusSettings& field) {
    StatusSettings status = default_status_settings();
    if (auto ok = section_from_value(value, status_codecs, status_shape, status); !ok) return ok;
    // The caller's section is replaced in one move after success; an error returns before it and
    // changes nothing.
    field = std::move(status);
    return {};
}

Result<void> value_into(const nlohmann::json& value, CursorSettings& field) {
    CursorSettings cursor = default_cursor_settings();
    if (auto ok = section_from_value(value, cursor_codecs, cursor_shape, cursor); !ok) return ok;
    field = std::move(cursor);
    return {};
}

// Unlike the text writer this takes no defaults, since a number that is not finite becomes null
// here.
nlohmann::json to_value(const StatusSettings& value) { return section_to_value(status_codecs, value); }

nlohmann::json to_value(const CursorSettings& value) { return section_to_value(cursor_codecs, value); }

}  // namespace settings_codec

nlohmann::json settings_to_json_value(const Settings& settings) {
    return settings_codec::section_to_value(settings_codec::settings_codecs, settings);
}

std::expected<Settings, std::string> deserialize_settings(const nlohmann::json& value) {
    // Something that is no object passes this check and is left for the section reader to judge.
    if (auto ok = check_settings_value_depth(value); !ok) return std::unexpected(std::move(ok.error()));
    Settings settings = default_settings();
    if (auto ok = settings_codec::section_from_value(value, settings_codec::settings_codecs,
                                                     settings_codec::settings_shape, settings);
        !ok)
        return std::unexpected(std::move(ok.error()));
    return settings;
}

}  // namespace pexlor::core
