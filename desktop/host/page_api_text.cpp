#include "desktop/host/page_api_text.hpp"

#include <nlohmann/json.hpp>

#include "desktop/common/page_events.hpp"

namespace pexlor::desktop {
namespace {

// The title's and the close event's are string literals in the script; the
// list's is a bare name, so a script served without it fails at once.
constexpr std::string_view kTitlePlaceholder = "\"__PEXLOR_WINDOW_TITLE__\"";
constexpr std::string_view kCloseWindowPlaceholder = "\"__PEXLOR_CLOSE_WINDOW_EVENT__\"";
constexpr std::string_view kProgramEventsPlaceholder = "__PEXLOR_PROGRAM_EVENTS__";

void fill(std::string& script, std::string_view placeholder, const nlohmann::json& value) {
    const auto at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), value.dump());
}

}  // namespace

std::string served_page_api(std::string script, std::string_view title) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& event : kProgramEvents) names.push_back(std::string(event.name));
    fill(script, kProgramEventsPlaceholder, names);
    fill(script, kCloseWindowPlaceholder, std::string(kCloseWindowEvent));
    // Last: a title is the user's to see, never read for a placeholder.
    fill(script, kTitlePlaceholder, std::string(title));
    return script;
}

}  // namespace pexlor::desktop
