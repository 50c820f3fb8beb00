#include "tools/setting_words/setting_words.hpp"

#include "core/store/audio_settings.hpp"

namespace pexlor::tools {

nlohmann::json setting_words_json() {
    nlohmann::json words = nlohmann::json::array();
    for (const std::string_view word : core::radar_style_words) words.push_back(std::string(word));
    return {{"audio.overlayStyle", std::move(words)}};
}

std::string setting_words_script() {
    return "// Generated from the store's word lists by tools/setting_words; do not edit.\n"
           "// Regenerate with: cmake --build build/linux --target update_setting_words\n"
           "(function (root) {\n"
           "  'use strict';\n"
           "\n"
           "  const SettingWords = Object.freeze(" +
           setting_words_json().dump() +
           ");\n"
           "  Object.values(SettingWords).forEach(Object.freeze);\n"
           "\n"
           "  root.SettingWords = SettingWords;\n"
           "  if (typeof module === 'object' && module && module.exports) module.exports = SettingWords;\n"
           "})(typeof globalThis !== 'undefined' ? globalThis : this);\n";
}

}  // namespace pexlor::tools
