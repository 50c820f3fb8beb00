#pragma once
// Each profile's JSON text, kept between snapshots so that a publication
// that left the library alone does not encode megabytes of pixels again.
// A list whose revision is the one the entries were made from is reused
// whole, unread. Otherwise an entry is reused only when its profile is byte
// for byte the one it was made from: the small fields are compared and every
// pixel text is compared with the one the entry was made from (the same
// shared text at once, another byte for byte), so no edit (two in one
// millisecond included) can go unnoticed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/store/profile_list.hpp"
#include "core/store/records.hpp"
#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

// One profile as compact JSON, exactly serialize_profile(profile).dump().
// Each frame's pixel text is a span of the record's own shared text, not a
// copy: the largest animation's 70 MB are held once, by the store.
struct EncodedProfile {
    TextPieces text;
    // Unique to this encoding within the run: a new text is a new revision.
    std::uint64_t revision = 0;
    // The pixel texts the entry was made from, each frame's shared with its
    // record and the still pixels a piece of `text`; not reused when one
    // needed escaping.
    std::vector<core::SharedText> frame_pixels;
    std::shared_ptr<const std::string> still_pixels;
    bool reusable = false;

    // The fields outside the pixel texts, as the profile had them.
    std::string id;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool favorite = false;
    std::uint64_t createdAt = 0;
    std::uint64_t updatedAt = 0;
    bool animated = false;
    std::vector<std::uint32_t> delays;

    bool encodes(const core::Profile& profile) const;
};

EncodedProfile encode_profile(const core::Profile& profile);

using SharedEncodedProfile = std::shared_ptr<const EncodedProfile>;

class ProfileTextCache {
public:
    // The text of each profile, in order, reusing the entries that still
    // encode it; keeps an entry for each of them and drops the rest. The
    // texts are never changed afterwards, so callers may read them after
    // releasing the store lock.
    std::vector<SharedEncodedProfile> texts_for(std::span<const core::Profile> profiles);
    // The same for the store's list: at the revision the entries were made
    // from, they are the answer without a byte read.
    std::vector<SharedEncodedProfile> texts_for(const core::ProfileList& profiles);

    // Profiles encoded afresh and reused by the last texts_for.
    std::size_t last_encoded() const { return last_encoded_; }
    std::size_t last_reused() const { return last_reused_; }
    // Entries the last texts_for compared with a profile byte for byte.
    std::size_t last_compared() const { return last_compared_; }

private:
    std::vector<SharedEncodedProfile> entries_;
    std::size_t last_encoded_ = 0;
    std::size_t last_reused_ = 0;
    std::size_t last_compared_ = 0;
    // The revision of the list that entries_ encodes, when it came with one.
    std::optional<std::uint64_t> revision_;
};

// The JSON array of the texts.
void append_array(TextPieces& out, const std::vector<SharedEncodedProfile>& texts);
std::size_t array_size(const std::vector<SharedEncodedProfile>& texts);

}  // namespace pexlor::desktop
