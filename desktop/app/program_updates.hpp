#pragma once
// The program's updater: the compiled-in "updater" configuration over the
// given ports, one run at a time. PEXLOR_UPDATE_ENDPOINT, when set, names
// another endpoint (still https only, still checked against the compiled-in
// key): tests and developers point it at loopback so that no run of the
// program reaches the maker's server.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/update/update_runs.hpp"

namespace pexlor::desktop {

inline constexpr std::string_view kUpdateEndpointVariable = "PEXLOR_UPDATE_ENDPOINT";

nlohmann::json program_updater_config(const std::optional<std::string>& endpoint_override);

std::shared_ptr<UpdateRuns> make_program_updates(UpdaterPorts ports, std::optional<std::string> endpoint_override);

}  // namespace pexlor::desktop
