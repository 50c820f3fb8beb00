#pragma once
// StatusMetrics as the settings window reads it (status:metrics and the
// snapshot's statusMetrics).
#include <nlohmann/json.hpp>

#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

// Keys in byte order; absent values and non-finite numbers as null; single
// precision widened to double (59.9f is 59.900001525878906).
nlohmann::json serialize_status_metrics(const overlay::StatusMetrics& metrics);

}  // namespace pexlor::desktop
