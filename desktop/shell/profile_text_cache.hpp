#pragma once
// Each profile's JSON text, kept between snapshots so that a publication
// that left the library alone does not encode megabytes of pixels again.
// A list whose revision is the one the entries were made from is reused
// whole, unread. Otherwise an entry is reused only when its profile is byte
// for byte the one it was made from: the small fields are compared and every
// pixel text is compared with its copy inside the entry's text, so no edit
// (two in one millisecond included) can go unnoticed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/store/profile_list.hpp"
#include "core/store/records.hpp"

namespace pexlor::desktop {

// One profile as compact JSON, exactly serialize_profile(profile).dump().
struct EncodedProfile {
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    std::string text;
    // Unique to this encoding within the run: a new text is a new revision.
    std::uint64_t revision = 0;
    // Where the still pixels and each frame's pixels sit in `text`; empty
    // when one needed escaping (such an entry is never reused).
    std::vector<Span> pixel_spans;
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
void append_array(std::string& out, const std::vector<SharedEncodedProfile>& texts);
std::size_t array_size(const std::vector<SharedEncodedProfile>& texts);

}  // namespace pexlor::desktop
