/*
 * Joins a snapshot's head, its profile texts and its tail into one JSON object, either as shared
 * pieces or as a single string. The string form is the joined pieces without the key list.
 */
#include "desktop/common/state_parts.hpp"

#include <nlohmann/json.hpp>

namespace pexlor::desktop {

// The trailing comma lets the member stand directly before `profiles`; with no profiles the array
// is empty but the member is still written.
std::string profile_keys_member(const StateParts& parts) {
    std::string member = "\"";
    member.append(kProfileKeysMember).append("\":[");
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) member += ',';
        member += nlohmann::json(parts.profiles[i].key).dump();
    }
    return member + "],";
}

TextPieces whole_state_pieces(const StateParts& parts, ProfileKeys keys) {
    // One comma string is shared by every call, so a separator adds a reference and not a new
    // string.
    static const TextPieces::Piece comma = std::make_shared<const std::string>(",");
    TextPieces out;
    out.append(parts.head + (keys == ProfileKeys::listed ? profile_keys_member(parts) : std::string()) +
               R"("profiles":[)");
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) out.append(comma);
        out.append(parts.profiles[i].text);
    }
    out.append(']' + parts.tail);
    return out;
}

std::string whole_state_text(const StateParts& parts) { return whole_state_pieces(parts).joined(); }

}  // namespace pexlor::desktop
