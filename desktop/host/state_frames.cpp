/*
 * Writes a state snapshot as one event frame for one stream, naming by key the profiles that
 * stream already holds. frame first checks the texts it will write, then builds the pieces and
 * only then replaces sent_, so a refused snapshot changes nothing. given replaces sent_ from
 * outside, and the next frame builds on that.
 */
#include "desktop/host/state_frames.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

namespace pexlor::desktop {
namespace {

bool has_break(std::string_view text) {
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

bool has_break(const TextPieces& text) {
    return std::ranges::any_of(text.spans(), [](const TextPieces::Span& span) { return has_break(span.text); });
}

}  // namespace

TextPieces StreamProfiles::frame(std::string_view event, const StateParts& parts) {
    if (event.empty() || has_break(event) || has_break(parts.head) || has_break(parts.tail)) return {};
    std::vector<std::string> quoted_keys;
    quoted_keys.reserve(parts.profiles.size());
    for (const auto& profile : parts.profiles) {
        // dump escapes line breaks, so a quoted key needs no check of its own.
        quoted_keys.push_back(nlohmann::json(profile.key).dump());
        // A profile that goes by key is not searched, since its text does not enter this frame.
        if (!sent_.contains(profile.key) && has_break(profile.text)) return {};
    }
    // Small texts gather here; a profile sent in full goes as its own shared text.
    TextPieces out;
    std::string pending;
    pending.append("event: ").append(event).append("\ndata: ").append(parts.head).append(profile_keys_member(parts));
    pending.append(R"("profiles":[)");
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) pending += ',';
        const auto& profile = parts.profiles[i];
        if (sent_.contains(profile.key)) {
            pending += quoted_keys[i];
        } else {
            // The gathered text must go out before the profile's to keep the order; exchange
            // leaves pending empty for what follows.
            out.append(std::exchange(pending, {}));
            out.append(profile.text);
        }
    }
    pending.append("]").append(parts.tail).append("\n\n");
    out.append(std::move(pending));
    // Replaced, not added to: a profile missing from this snapshot must go in full when it comes
    // back.
    sent_.clear();
    for (const auto& profile : parts.profiles) sent_.insert(profile.key);
    return out;
}

void StreamProfiles::given(std::span<const std::string> keys) { sent_ = {keys.begin(), keys.end()}; }

}  // namespace pexlor::desktop
