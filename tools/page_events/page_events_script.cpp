/*
 * Turns the program's event list and the close event into JSON and wraps that as a script; the
 * ordered JSON type keeps insertion order, so the output follows the list.
 */
#include "tools/page_events/page_events_script.hpp"

#include "desktop/common/page_events.hpp"
#include "tools/fixture_writer/frozen_script.hpp"

namespace pexlor::tools {

nlohmann::ordered_json page_events_json() {
    nlohmann::ordered_json program = nlohmann::ordered_json::object();
    for (const auto& event : desktop::kProgramEvents) program[std::string(event.key)] = std::string(event.name);
    return {{"closeWindow", std::string(desktop::kCloseWindowEvent)}, {"program", std::move(program)}};
}

std::string page_events_script() {
    return frozen_global_script("page_events", "desktop/common/page_events.hpp", "PageEvents", page_events_json().dump());
}

}  // namespace pexlor::tools
