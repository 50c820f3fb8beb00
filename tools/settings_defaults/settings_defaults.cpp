/*
 * Dumps the default settings as JSON with two-space indents, shifts it to fit the script body and
 * hands it to the shared script wrapper.
 */
#include "tools/settings_defaults/settings_defaults.hpp"

#include "core/store/settings.hpp"
#include "core/store/settings_value.hpp"
#include "tools/fixture_writer/frozen_script.hpp"

namespace pexlor::tools {

namespace {

// The JSON text indented to sit inside the script's function body.
std::string indented(const std::string& text, std::string_view indent) {
    // The first line gets no indent, as it continues a line of the script. JSON escapes newlines
    // within strings, so only layout changes.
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
    return frozen_global_script("settings_defaults", "the store's settings defaults", "SettingsDefaults",
                                indented(value.dump(2), "  "));
}

}  // namespace pexlor::tools
