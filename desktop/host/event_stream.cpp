#include "desktop/host/event_stream.hpp"

namespace pexlor::desktop {

std::string event_frame(std::string_view name, const nlohmann::json& payload) {
    // Compact JSON escapes every control character, so the data is one line.
    return event_frame_text(name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string event_frame_text(std::string_view name, std::string_view data) {
    // Two whole-text scans (memchr) instead of a set lookup per character: the
    // data can be tens of megabytes.
    const auto breaks = [](std::string_view text) {
        return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
    };
    if (name.empty() || breaks(name) || breaks(data)) return {};
    std::string frame;
    frame.reserve(name.size() + data.size() + 16);
    frame.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
    return frame;
}

}  // namespace pexlor::desktop
