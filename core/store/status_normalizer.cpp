#include <algorithm>

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"
#include "core/store/status_settings.hpp"

namespace pexlor::core {

namespace {

constexpr std::size_t max_ping_host_scalars = 253;

bool is_known_corner(std::string_view corner) {
    return std::find(status_corners.begin(), status_corners.end(), corner) != status_corners.end();
}

}  // namespace

StatusSettings normalize_status_settings(StatusSettings status) {
    status.textSize = std::clamp<std::uint32_t>(status.textSize, 10, 24);
    status.opacity = std::clamp<std::uint32_t>(status.opacity, 20, 100);
    if (!is_known_corner(status.corner)) status.corner = "top_right";
    status.pingHost = std::string(trim_white_space(status.pingHost));
    if (status.pingHost.empty() || count_scalars(status.pingHost) > max_ping_host_scalars ||
        contains_white_space(status.pingHost))
        status.pingHost = std::string(default_ping_host);
    status.pingIntervalMs = std::clamp<std::uint32_t>(status.pingIntervalMs, 500, 5000);
    return status;
}

}  // namespace pexlor::core
