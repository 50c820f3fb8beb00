#include "desktop/common/state_parts.hpp"

namespace pexlor::desktop {

TextPieces whole_state_pieces(const StateParts& parts) {
    static const TextPieces::Piece comma = std::make_shared<const std::string>(",");
    TextPieces out;
    out.append(parts.head + R"("profiles":[)");
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) out.append(comma);
        out.append(parts.profiles[i].text);
    }
    out.append(']' + parts.tail);
    return out;
}

std::string whole_state_text(const StateParts& parts) { return whole_state_pieces(parts).joined(); }

}  // namespace pexlor::desktop
