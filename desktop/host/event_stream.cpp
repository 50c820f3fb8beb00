#include "desktop/host/event_stream.hpp"

namespace pexlor::desktop {

std::string event_frame(std::string_view name, const nlohmann::json& payload) {
    if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos) return {};
    // Compact JSON escapes every control character, so the data is one line.
    const auto data = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string frame;
    frame.reserve(name.size() + data.size() + 16);
    frame.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
    return frame;
}

}  // namespace pexlor::desktop
