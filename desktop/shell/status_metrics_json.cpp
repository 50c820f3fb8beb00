/*
 * Builds one JSON object whose keys are present whatever was measured: the two helpers put null
 * where an optional is empty, and network is a single null when there is no network reading.
 */
#include "desktop/shell/status_metrics_json.hpp"

#include <cmath>

namespace pexlor::desktop {
namespace {

nlohmann::json number_or_null(const std::optional<float>& value) {
    // Infinity and NaN count as absent here, so the JSON value itself is null and not a number
    // that only prints as null.
    if (!value || !std::isfinite(*value)) return nullptr;
    return static_cast<double>(*value);
}

template <typename T>
nlohmann::json value_or_null(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json serialize_status_metrics(const overlay::StatusMetrics& metrics) {
    nlohmann::json network = nullptr;
    if (const auto& n = metrics.network) {
        network = {
            {"icmpBlocked", n->icmpBlocked}, {"jitterMs", number_or_null(n->jitterMs)},
            {"lossPct", number_or_null(n->lossPct)}, {"online", n->online},
            {"pingMs", number_or_null(n->pingMs)}, {"target", value_or_null(n->target)},
        };
    }
    return {
        {"fps", number_or_null(metrics.fps)},
        {"fpsPid", value_or_null(metrics.fpsPid)},
        {"fpsSource", value_or_null(metrics.fpsSource)},
        {"network", std::move(network)},
    };
}

}  // namespace pexlor::desktop
