#pragma once
// A state snapshot in pieces, as the shell builds it and the host sends it:
// the members around `profiles` as text, and each profile's text under a key
// that changes whenever its text does. A stream that already holds a
// profile's text can then send the key alone.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

struct StateParts {
    struct Profile {
        std::string key;   // the profile's id, the run and its text's revision in that run
        TextPieces text;   // compact JSON, its pieces shared; never changed once shared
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

// Lists each profile's key, in order, just before `profiles` (where its name
// sorts): a page that holds the texts under their keys can read a later
// snapshot that names them by key.
inline constexpr std::string_view kProfileKeysMember = "profileKeys";
enum class ProfileKeys { left_out, listed };

// Counts the snapshots of a run as they are made, so the page can tell
// which of two it holds is the newer: a state_get answer and the frames of
// its stream travel on different connections and come in either order.
inline constexpr std::string_view kSnapshotNumberMember = "snapshotNumber";
// The run that made the snapshot: its numbers order it among that run's
// snapshots only, and a page that meets another run takes that one whole.
inline constexpr std::string_view kSnapshotRunMember = "snapshotRun";

// `"profileKeys":[...],`, the keys as JSON strings.
std::string profile_keys_member(const StateParts& parts);

// The whole snapshot: one JSON object with every profile in full, its
// profile texts shared, not copied.
TextPieces whole_state_pieces(const StateParts& parts, ProfileKeys keys = ProfileKeys::left_out);
std::string whole_state_text(const StateParts& parts);

}  // namespace pexlor::desktop
