#pragma once
// A state snapshot in pieces, as the shell builds it and the host sends it:
// the members around `profiles` as text, and each profile's text under a key
// that changes whenever its text does. A stream that already holds a
// profile's text can then send the key alone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

struct StateParts {
    struct Profile {
        std::string key;                          // the profile's id and its text's revision
        std::shared_ptr<const std::string> text;  // compact JSON; never changed once shared
    };
    // "{" and the members before `profiles`, each followed by a comma.
    std::string head;
    std::vector<Profile> profiles;
    // The members after `profiles`, each preceded by a comma, and "}".
    std::string tail;
};

// Makes a snapshot when it is about to be sent, on the sender's thread;
// none sends nothing.
using StateBuilder = std::function<std::shared_ptr<const StateParts>()>;

// The whole snapshot: one JSON object with every profile in full, its
// profile texts shared, not copied.
TextPieces whole_state_pieces(const StateParts& parts);
std::string whole_state_text(const StateParts& parts);

}  // namespace pexlor::desktop
