#include "tools/settings_defaults/settings_defaults.hpp"

#include "core/store/settings.hpp"
#include "core/store/settings_value.hpp"

namespace pexlor::tools {

namespace {

// The JSON text indented to sit inside the script's function body.
std::string indented(const std::string& text, std::string_view indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

std::string settings_defaults_script() {
    const auto value = core::settings_to_json_value(core::default_settings());
    std::string script =
        "// Generated from the store's settings defaults by tools/settings_defaults; do not edit.\n"
        "// Regenerate with: cmake --build build/linux --target update_settings_defaults\n"
        "(function (root) {\n"
        "  'use strict';\n"
        "\n"
        "  const freeze = (value) => {\n"
        "    if (value !== null && typeof value === 'object') Object.values(value).forEach(freeze);\n"
        "    return Object.freeze(value);\n"
        "  };\n"
        "\n"
        "  const SettingsDefaults = freeze(";
    script += indented(value.dump(2), "  ");
    script +=
        ");\n"
        "\n"
        "  root.SettingsDefaults = SettingsDefaults;\n"
        "  if (typeof module === 'object' && module && module.exports) module.exports = SettingsDefaults;\n"
        "})(typeof globalThis !== 'undefined' ? globalThis : this);\n";
    return script;
}

}  // namespace pexlor::tools
