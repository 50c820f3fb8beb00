#pragma once
// The committed scripts the settings window reads: each defines one object,
// frozen all through, on the global object, and as module.exports under Node.
#include <string>
#include <string_view>

namespace pexlor::tools {

// `value` is the object's JSON text, laid out to sit inside the function
// body; `from` says what the tool made it from.
inline std::string frozen_global_script(std::string_view tool, std::string_view from, std::string_view name,
                                        std::string_view value) {
    std::string script;
    script.append("// Generated from ").append(from).append(" by tools/").append(tool).append("; do not edit.\n");
    script.append("// Regenerate with: cmake --build build/linux --target update_").append(tool).append("\n");
    script.append(
        "(function (root) {\n"
        "  'use strict';\n"
        "\n"
        "  const freeze = (value) => {\n"
        "    if (value !== null && typeof value === 'object') Object.values(value).forEach(freeze);\n"
        "    return Object.freeze(value);\n"
        "  };\n"
        "\n");
    script.append("  const ").append(name).append(" = freeze(").append(value).append(");\n\n");
    script.append("  root.").append(name).append(" = ").append(name).append(";\n");
    script.append("  if (typeof module === 'object' && module && module.exports) module.exports = ").append(name).append(";\n");
    script.append("})(typeof globalThis !== 'undefined' ? globalThis : this);\n");
    return script;
}

}  // namespace pexlor::tools
