#include "tools/page_events/page_events_script.hpp"

#include "desktop/common/page_events.hpp"

namespace pexlor::tools {

nlohmann::ordered_json page_events_json() {
    nlohmann::ordered_json program = nlohmann::ordered_json::object();
    for (const auto& event : desktop::kProgramEvents) program[std::string(event.key)] = std::string(event.name);
    return {{"closeWindow", std::string(desktop::kCloseWindowEvent)}, {"program", std::move(program)}};
}

std::string page_events_script() {
    return "// Generated from desktop/common/page_events.hpp by tools/page_events; do not edit.\n"
           "// Regenerate with: cmake --build build/linux --target update_page_events\n"
           "(function (root) {\n"
           "  'use strict';\n"
           "\n"
           "  const PageEvents = Object.freeze(" +
           page_events_json().dump() +
           ");\n"
           "  Object.freeze(PageEvents.program);\n"
           "\n"
           "  root.PageEvents = PageEvents;\n"
           "  if (typeof module === 'object' && module && module.exports) module.exports = PageEvents;\n"
           "})(typeof globalThis !== 'undefined' ? globalThis : this);\n";
}

}  // namespace pexlor::tools
