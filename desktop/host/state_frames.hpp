#pragma once
// The state snapshot as one event stream receives it. A profile whose text
// the stream was sent in its last snapshot travels as its key alone, a
// string in place of the object; every other one in full. A
// "profileKeys" member lists each profile's key, in order, so the page can
// keep the texts for the next snapshot and put the whole state back together.
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "desktop/common/state_parts.hpp"
#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

class StreamProfiles {
public:
    // The event's frame for this stream, and the snapshot is now the one it
    // holds; empty (nothing sent, nothing remembered) when a text has a line
    // break and cannot be framed.
    TextPieces frame(std::string_view event, const StateParts& parts);
    // The stream's page was handed these profiles whole by a command's answer
    // (state_get): the next frame names them by key, as if it had sent them.
    void given(std::span<const std::string> keys);

private:
    std::unordered_set<std::string> sent_;  // the keys of the last snapshot framed
};

}  // namespace pexlor::desktop
