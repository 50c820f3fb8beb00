#include "tools/setting_words/setting_words.hpp"

#include <string_view>
#include <type_traits>

#include "core/store/audio_settings.hpp"
#include "core/store/setting_bounds.hpp"
#include "core/store/settings.hpp"
#include "core/store/status_settings.hpp"
#include "tools/fixture_writer/json_number.hpp"

namespace pexlor::tools {

namespace {

template <class List>
nlohmann::json choices(const List& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& choice : list) {
        if constexpr (std::is_convertible_v<decltype(choice), std::string_view>)
            out.push_back(std::string(choice));
        else
            out.push_back(choice);
    }
    return out;
}

}  // namespace

nlohmann::json setting_words_json() {
    return {
        {"dynamicShape", choices(core::ring_shape_words)},
        {"audio.profile", choices(core::audio_profile_words)},
        {"audio.overlayStyle", choices(core::radar_style_words)},
        {"audio.overlaySlices", choices(core::radar_slice_counts)},
        {"audio.overlaySectorBars", choices(core::radar_sector_bar_counts)},
        {"status.corner", choices(core::status_corners)},
        {"status.pingIntervalMs", choices(core::ping_interval_choices)},
        {"magnifierShape", choices(core::magnifier_shape_words)},
    };
}

nlohmann::json setting_bounds_json() {
    nlohmann::json out = nlohmann::json::object();
    for (const core::SettingBounds& row : core::setting_bounds)
        out[std::string(row.key)] = {{"min", json_number(row.min())}, {"max", json_number(row.max())}};
    return out;
}

nlohmann::json text_limits_json() {
    return {
        {"status.profileName", core::status_profile_characters},
    };
}

std::string setting_words_script() {
    return "// Generated from the store's word lists, bounds and text limits by tools/setting_words; do not edit.\n"
           "// Regenerate with: cmake --build build/linux --target update_setting_words\n"
           "(function (root) {\n"
           "  'use strict';\n"
           "\n"
           "  const SettingWords = Object.freeze(" +
           setting_words_json().dump() +
           ");\n"
           "  Object.values(SettingWords).forEach(Object.freeze);\n"
           "  const SettingBounds = Object.freeze(" +
           setting_bounds_json().dump() +
           ");\n"
           "  Object.values(SettingBounds).forEach(Object.freeze);\n"
           "  const TextLimits = Object.freeze(" +
           text_limits_json().dump() +
           ");\n"
           "\n"
           "  root.SettingWords = SettingWords;\n"
           "  root.SettingBounds = SettingBounds;\n"
           "  root.TextLimits = TextLimits;\n"
           "  if (typeof module === 'object' && module && module.exports)\n"
           "    module.exports = { SettingWords, SettingBounds, TextLimits };\n"
           "})(typeof globalThis !== 'undefined' ? globalThis : this);\n";
}

}  // namespace pexlor::tools
