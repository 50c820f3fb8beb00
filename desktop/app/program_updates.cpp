/*
 * Builds the updater's configuration, with an optional endpoint override, and wraps it in a
 * factory for UpdateRuns.
 */
#include "desktop/app/program_updates.hpp"

#include "desktop/app/app_config.hpp"

namespace pexlor::desktop {

nlohmann::json program_updater_config(const std::optional<std::string>& endpoint_override) {
    // A copy, so the override does not change app_config() itself.
    auto config = app_config().plugins["updater"];
    if (endpoint_override && !endpoint_override->empty()) config["endpoints"] = {*endpoint_override};
    return config;
}

std::shared_ptr<UpdateRuns> make_program_updates(UpdaterPorts ports, std::optional<std::string> endpoint_override) {
    return std::make_shared<UpdateRuns>(
        [ports = std::move(ports), config = program_updater_config(endpoint_override)] {
            // The captured ports are passed without a move, so the factory can be called again.
            return Updater::create(config, app_config().version, ports);
        });
}

}  // namespace pexlor::desktop
