/*
 * Gives the answer back as one JSON value; text that does not parse becomes null instead of
 * throwing.
 */
#include "desktop/commands/command_request.hpp"

namespace pexlor::desktop {

nlohmann::json CommandAnswer::decoded() const {
    if (!value_text) return value;
    auto parsed = nlohmann::json::parse(value_text->joined(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

}  // namespace pexlor::desktop
