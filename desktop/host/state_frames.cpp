#include "desktop/host/state_frames.hpp"

#include <nlohmann/json.hpp>

namespace pexlor::desktop {
namespace {

bool has_break(std::string_view text) {
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

}  // namespace

std::string StreamProfiles::frame(std::string_view event, const StateParts& parts) {
    if (event.empty() || has_break(event) || has_break(parts.head) || has_break(parts.tail)) return {};
    std::vector<std::string> quoted_keys;
    quoted_keys.reserve(parts.profiles.size());
    std::size_t size = event.size() + parts.head.size() + parts.tail.size() + 48;
    for (const auto& profile : parts.profiles) {
        quoted_keys.push_back(nlohmann::json(profile.key).dump());
        const bool full = !sent_.contains(profile.key);
        if (full && has_break(*profile.text)) return {};
        size += 2 * quoted_keys.back().size() + (full ? profile.text->size() : 0) + 2;
    }
    std::string out;
    out.reserve(size);
    out.append("event: ").append(event).append("\ndata: ").append(parts.head).append(R"("profiles":[)");
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) out += ',';
        const auto& profile = parts.profiles[i];
        out += sent_.contains(profile.key) ? quoted_keys[i] : *profile.text;
    }
    out.append("],\"").append(kProfileKeysMember).append("\":[");
    for (std::size_t i = 0; i < quoted_keys.size(); ++i) {
        if (i > 0) out += ',';
        out += quoted_keys[i];
    }
    out += ']';
    out.append(parts.tail).append("\n\n");
    sent_.clear();
    for (const auto& profile : parts.profiles) sent_.insert(profile.key);
    return out;
}

}  // namespace pexlor::desktop
