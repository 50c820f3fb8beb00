/*
 * Turns profiles into JSON text and keeps each result, so that only changed profiles are encoded
 * again. texts_for tries to match every profile with a kept entry through encodes and calls
 * encode_profile where none fits. ProfileWriter assembles the text, alternating small generated
 * pieces with shared pixel texts. The cache has no lock of its own, so callers must serialize
 * their calls to texts_for.
 */
#include "desktop/shell/profile_text_cache.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace pexlor::desktop {
namespace {

// Base64 never needs escaping; a pixel text that does is copied the slow way.
bool writes_verbatim(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; });
}

// Escapes through the JSON library, whose dump() throws on invalid UTF-8.
void append_quoted(std::string& out, const std::string& text) { out += nlohmann::json(text).dump(); }

// Keys in byte order, as serialize_profile's object writes them. The text
// between pixel texts gathers in `out` and goes in as one piece at each.
class ProfileWriter {
public:
    explicit ProfileWriter(EncodedProfile& entry) : entry_(entry) {}

    std::string out;

    // The text is recorded even when it needs escaping, which keeps frame_pixels as long as
    // delays. The closing quotation mark opens the next gathered piece.
    void frame_pixels(const core::SharedText& pixels) {
        entry_.frame_pixels.push_back(pixels);
        if (!quoted_verbatim(pixels)) return;
        entry_.text.append(TextPieces::Span{pixels.shared(), pixels.str()});
        out += '"';
    }
    void still_pixels(const std::string& pixels) {
        // The copy gives the entry its own still pixels, so it does not depend on the profile's
        // lifetime.
        entry_.still_pixels = std::make_shared<const std::string>(pixels);
        if (!quoted_verbatim(pixels)) return;
        entry_.text.append(entry_.still_pixels);
        out += '"';
    }
    void finish() { entry_.text.append(std::exchange(out, {})); }

private:
    // The opening quotation mark and what comes before it go in; false when
    // the text needed escaping and went into `out` whole.
    bool quoted_verbatim(const std::string& pixels) {
        if (!writes_verbatim(pixels)) {
            // One escaped pixel text makes encodes refuse the whole entry from then on.
            entry_.reusable = false;
            append_quoted(out, pixels);
            return false;
        }
        out += '"';
        // Flushing before the caller appends the pixels keeps the pieces in order; exchange leaves
        // `out` empty for what follows.
        entry_.text.append(std::exchange(out, {}));
        return true;
    }

    EncodedProfile& entry_;
};

}  // namespace

// Cheap fields are compared first, pixel texts last, so most edits are noticed before any pixels
// are read.
bool EncodedProfile::encodes(const core::Profile& profile) const {
    if (!reusable || profile.id != id || profile.name != name || profile.width != width ||
        profile.height != height || profile.favorite != favorite || profile.createdAt != createdAt ||
        profile.updatedAt != updatedAt || profile.animation.has_value() != animated)
        return false;
    const std::size_t frame_count = animated ? profile.animation->frames.size() : 0;
    // Equal counts are established here because the loop indexes delays and frame_pixels by the
    // profile's frame number.
    if (frame_count != delays.size() || frame_pixels.size() != frame_count || !still_pixels) return false;
    for (std::size_t i = 0; i < frame_count; ++i) {
        const core::AnimationFrame& frame = profile.animation->frames[i];
        if (frame.delay != delays[i] || frame.pixels != frame_pixels[i]) return false;
    }
    return *still_pixels == profile.pixels;
}

EncodedProfile encode_profile(const core::Profile& profile) {
    // Shared by all callers and atomic, so concurrent encodings get different numbers; the first
    // is 1.
    static std::atomic<std::uint64_t> revisions{0};
    EncodedProfile entry;
    entry.revision = ++revisions;
    entry.reusable = true;
    entry.id = profile.id;
    entry.name = profile.name;
    entry.width = profile.width;
    entry.height = profile.height;
    entry.favorite = profile.favorite;
    entry.createdAt = profile.createdAt;
    entry.updatedAt = profile.updatedAt;
    entry.animated = profile.animation.has_value();

    ProfileWriter writer(entry);
    std::string& out = writer.out;
    out += '{';
    if (profile.animation) {
        out += R"("animation":{"frames":[)";
        bool first = true;
        for (const core::AnimationFrame& frame : profile.animation->frames) {
            if (!first) out += ',';
            first = false;
            // Doubled braces are literal ones to fmt: a delay of 40 gives {"delay":40,"pixels":
            // and the pixel text follows.
            fmt::format_to(std::back_inserter(out), R"({{"delay":{},"pixels":)", frame.delay);
            writer.frame_pixels(frame.pixels);
            out += '}';
            entry.delays.push_back(frame.delay);
        }
        out += "]},";
    }
    fmt::format_to(std::back_inserter(out), R"("createdAt":{},"favorite":{},"height":{},"id":)", profile.createdAt,
                   profile.favorite, profile.height);
    append_quoted(out, profile.id);
    out += R"(,"name":)";
    append_quoted(out, profile.name);
    out += R"(,"pixels":)";
    writer.still_pixels(profile.pixels);
    fmt::format_to(std::back_inserter(out), R"(,"updatedAt":{},"width":{}}})", profile.updatedAt, profile.width);
    // Without this the members after the still pixels, still gathered in `out`, would be missing
    // from the text.
    writer.finish();
    return entry;
}

std::vector<SharedEncodedProfile> ProfileTextCache::texts_for(std::span<const core::Profile> profiles) {
    std::vector<SharedEncodedProfile> texts;
    texts.reserve(profiles.size());
    last_encoded_ = 0;
    last_reused_ = 0;
    last_compared_ = 0;
    // A bare span has no revision, so the old one must not go on vouching for the entries replaced
    // below.
    revision_.reset();
    // The same position first (the usual case), then anywhere: a reordered
    // library still hits. An entry serves one profile, so a duplicate gets its own.
    const auto take_entry = [&](std::size_t index, const core::Profile& profile) -> SharedEncodedProfile {
        const auto fits = [&](const SharedEncodedProfile& entry) {
            if (!entry) return false;
            ++last_compared_;
            return entry->encodes(profile);
        };
        // Moving out leaves a null slot that fits skips, so no entry is taken twice. When A, B
        // becomes B, A, the first profile costs three comparisons (A, A again, B) and the second
        // one, as its own slot is already empty: four compared, two reused.
        if (index < entries_.size() && fits(entries_[index])) return std::move(entries_[index]);
        for (SharedEncodedProfile& entry : entries_)
            if (fits(entry)) return std::move(entry);
        return nullptr;
    };
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        if (SharedEncodedProfile entry = take_entry(i, profiles[i])) {
            texts.push_back(std::move(entry));
            ++last_reused_;
        } else {
            texts.push_back(std::make_shared<const EncodedProfile>(encode_profile(profiles[i])));
            ++last_encoded_;
        }
    }
    // Copies only the pointers; old entries that no profile took are released here.
    entries_ = texts;
    return texts;
}

std::vector<SharedEncodedProfile> ProfileTextCache::texts_for(const core::ProfileList& profiles) {
    if (revision_ == profiles.revision() && entries_.size() == profiles.size()) {
        last_encoded_ = 0;
        last_compared_ = 0;
        last_reused_ = entries_.size();
        return entries_;
    }
    auto texts = texts_for(std::span<const core::Profile>(profiles.items()));
    // Set after the call, because the span overload clears it.
    revision_ = profiles.revision();
    return texts;
}

std::size_t array_size(const std::vector<SharedEncodedProfile>& texts) {
    // Two brackets plus a comma between neighbours: three texts add 2 + 2 = 4 bytes to their own
    // sizes, and an empty list is 2 bytes.
    std::size_t size = 2 + (texts.empty() ? 0 : texts.size() - 1);
    for (const auto& entry : texts) size += entry->text.size();
    return size;
}

void append_array(TextPieces& out, const std::vector<SharedEncodedProfile>& texts) {
    out.append(std::string("["));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.append(std::string(","));
        out.append(texts[i]->text);
    }
    out.append(std::string("]"));
}

}  // namespace pexlor::desktop
