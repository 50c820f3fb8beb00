#pragma once
// The settings window's event names script, made from the program's own list.
#include <string>

#include <nlohmann/json.hpp>

namespace pexlor::tools {

// {"closeWindow": <the host's close event>, "program": {<key>: <name>, ...}},
// the program's events in the order of its list.
nlohmann::ordered_json page_events_json();
// A plain script that defines the frozen `PageEvents` object (that JSON) on
// the global object, and as module.exports under Node.
std::string page_events_script();

}  // namespace pexlor::tools
