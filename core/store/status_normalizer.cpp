/*
 * Brings a status section into the range the program works with, field by field and without ever
 * failing: numbers are clamped, and unusable words are replaced by defaults. A compile-time check
 * ties the offered ping intervals to the same bounds that the clamp uses.
 */
#include <algorithm>

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"
#include "core/store/setting_bounds.hpp"
#include "core/store/status_settings.hpp"

namespace pexlor::core {

namespace {

constexpr std::size_t max_ping_host_scalars = 253;

constexpr bool offers_default_interval_within_bounds() {
    constexpr auto bounds = setting_bounds_of("status.pingIntervalMs");
    const bool within = std::ranges::all_of(ping_interval_choices, [&](std::uint32_t ms) {
        return ms >= bounds.min() && ms <= bounds.max();
    });
    return within && std::ranges::find(ping_interval_choices, default_ping_interval_ms) !=
                         ping_interval_choices.end();
}
// Stops the build when a choice or a bounds row is changed alone, as the clamp would then alter an
// interval picked from the list.
static_assert(offers_default_interval_within_bounds(), "every offered interval is one the store keeps, the default too");

bool is_known_corner(std::string_view corner) {
    return std::find(status_corners.begin(), status_corners.end(), corner) != status_corners.end();
}

}  // namespace

StatusSettings normalize_status_settings(StatusSettings status) {
    status.textSize = clamp_to_bounds(status.textSize, setting_bounds_of("status.textSize"));
    status.opacity = clamp_to_bounds(status.opacity, setting_bounds_of("status.opacity"));
    if (!is_known_corner(status.corner)) status.corner = "top_right";
    status.pingHost = std::string(trim_white_space(status.pingHost));
    // Trimming comes first, so a host of blanks alone is empty by now and gets the default. The
    // length counts scalars, not bytes: 253 pass, 254 do not.
    if (status.pingHost.empty() || count_scalars(status.pingHost) > max_ping_host_scalars ||
        contains_white_space(status.pingHost))
        status.pingHost = std::string(default_ping_host);
    // Clamped, not rounded to a choice: 1500 stays 1500.
    status.pingIntervalMs = clamp_to_bounds(status.pingIntervalMs, setting_bounds_of("status.pingIntervalMs"));
    return status;
}

}  // namespace pexlor::core
