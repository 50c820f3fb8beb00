#include "desktop/common/state_parts.hpp"

namespace pexlor::desktop {

std::string whole_state_text(const StateParts& parts) {
    static constexpr std::string_view kKey = R"("profiles":[)";
    std::size_t size = parts.head.size() + kKey.size() + parts.profiles.size() + 1 + parts.tail.size();
    for (const auto& profile : parts.profiles) size += profile.text->size();
    std::string out;
    // One allocation: the text can be tens of megabytes.
    out.reserve(size);
    out += parts.head;
    out += kKey;
    for (std::size_t i = 0; i < parts.profiles.size(); ++i) {
        if (i > 0) out += ',';
        out += *parts.profiles[i].text;
    }
    out += ']';
    out += parts.tail;
    return out;
}

}  // namespace pexlor::desktop
