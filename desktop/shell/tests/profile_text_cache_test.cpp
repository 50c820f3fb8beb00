/*
 * Checks that profile texts built in pieces and kept in a cache are byte for byte what a fresh
 * JSON encoding gives, and that the cache encodes no more than it must. encode_profile makes one
 * entry, ProfileTextCache::texts_for returns the texts for a whole list while reusing earlier
 * ones, and append_array joins them into a JSON array. The cache's counters describe its latest
 * call, so they are read right after it. The last test goes through state_snapshot_text, which
 * uses the shell's own cache.
 */
#include "desktop/shell/profile_text_cache.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/builtin/builtin_library.hpp"
#include "core/store/record_value.hpp"
#include "desktop/shell/publication.hpp"
#include "desktop/tests/support/shell_fixture.hpp"

namespace pexlor::desktop {
namespace profile_text_cache_test {
namespace {

using testing::solid_profile;

// Each frame is 3 x 2 pixels of four bytes, hence the 24. The fill byte and the delay both follow
// the index, so no two frames here are alike: frame 2 is filled with 2 and lasts 42.
core::Profile animated_profile(std::string id, std::uint32_t frames) {
    core::Profile profile = solid_profile(std::move(id), "Animated", 3, 2);
    profile.animation.emplace();
    for (std::uint32_t i = 0; i < frames; ++i)
        profile.animation->frames.push_back(
            {core::base64_encode(std::vector<std::uint8_t>(24, static_cast<std::uint8_t>(i))), 40 + i});
    return profile;
}

// The text with one byte changed: a record's texts are replaced, never edited.
core::SharedText flipped(const core::SharedText& text, std::size_t at) {
    std::string changed = text;
    // Both letters belong to the base64 alphabet, so the text keeps its length and needs no
    // escaping; only its content differs.
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    return changed;
}

// The reference answer: every profile is serialized anew through the JSON library, with no cache
// and no pieces.
std::string fresh_array(const std::vector<core::Profile>& profiles) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& profile : profiles) array.push_back(core::serialize_profile(profile));
    return array.dump();
}

// Picks the values a hand-built text could get wrong: quotes, a backslash, control characters and
// multi-byte UTF-8 in the names, an animation without frames, and the largest 64-bit and 32-bit
// numbers, the first of which a double could not hold exactly.
TEST(ProfileText, SameBytesAsAFreshEncoding) {
    core::Profile quoted = solid_profile("q\"id\\", "Name with \"quotes\", a tab\t, \x01 and \xc3\xa9\xe2\x82\xac");
    core::Profile odd_pixels = solid_profile("odd", "Odd");
    odd_pixels.pixels = "not \"base64\"\n";
    core::Profile empty_animation = solid_profile("e", "");
    empty_animation.animation.emplace();
    core::Profile odd_frame = animated_profile("odd frame", 2);
    odd_frame.animation->frames[1].pixels = "not \"base64\"\n";
    core::Profile large_numbers = solid_profile("n", "N");
    large_numbers.createdAt = 18446744073709551615ull;
    large_numbers.width = 4294967295u;
    large_numbers.favorite = true;
    const core::Profile profiles[] = {solid_profile("a", "A"), animated_profile("g", 3), quoted, odd_pixels,
                                      empty_animation, large_numbers, odd_frame, core::Profile{}};
    for (const core::Profile& profile : profiles) {
        const EncodedProfile entry = encode_profile(profile);
        EXPECT_EQ(entry.text.joined(), core::serialize_profile(profile).dump()) << profile.id;
        EXPECT_EQ(entry.text.size(), entry.text.joined().size()) << profile.id;
        // Pixels that need escaping do not stand in the text as they are in the record, so
        // encodes() says no for those two profiles, although their text is right.
        EXPECT_EQ(entry.encodes(profile), profile.id != "odd" && profile.id != "odd frame") << profile.id;
    }
}

// The text holds each frame's pixels as the record's own text, not a copy.
TEST(ProfileText, SharesEachFramesPixelsWithTheRecord) {
    const core::Profile profile = animated_profile("g", 3);
    const EncodedProfile entry = encode_profile(profile);
    for (const core::AnimationFrame& frame : profile.animation->frames) {
        const auto& spans = entry.text.spans();
        // Compares addresses, not contents: a copy would hold the same characters but fail here.
        EXPECT_TRUE(std::ranges::any_of(spans, [&](const TextPieces::Span& span) {
            return span.text.data() == frame.pixels.data() && span.text.size() == frame.pixels.size();
        })) << frame.delay;
    }
}

TEST(ProfileText, BuiltInsAndAnAnimationAsAFreshEncoding) {
    auto builtins = core::default_shape_profiles();
    ASSERT_TRUE(builtins) << builtins.error();
    std::vector<core::Profile> profiles = std::move(*builtins);
    profiles.push_back(animated_profile("gif", 5));
    ProfileTextCache cache;
    // The first round fills the cache and the second is served from it, and both must give the
    // same array. The reuse count is read after the second, where it covers the whole list.
    for (int round = 0; round < 2; ++round) {
        TextPieces out;
        append_array(out, cache.texts_for(profiles));
        EXPECT_EQ(out.joined(), fresh_array(profiles)) << "round " << round;
    }
    EXPECT_EQ(cache.last_reused(), profiles.size());
}

// Each change that a key like updatedAt alone would miss.
TEST(ProfileText, AnyChangeIsEncodedAgain) {
    struct Case {
        const char* name;
        std::function<void(std::vector<core::Profile>&)> change;
        // Counts whole profiles, not frames: one changed frame of three means one encoding.
        std::size_t want_encoded;
    };
    // The cases at 0 show that entries are matched by content rather than by position or address:
    // swapped profiles are found again, and so is a frame whose equal text lies elsewhere in
    // memory. A duplicate costs one encoding, because an entry serves one place in the list.
    const Case cases[] = {
        {"nothing", [](auto&) {}, 0},
        {"one still pixel byte, same size and updatedAt",
         [](auto& p) { p[0].pixels[0] = p[0].pixels[0] == 'A' ? 'B' : 'A'; }, 1},
        {"one frame's pixels, same size",
         [](auto& p) { p[1].animation->frames[2].pixels = flipped(p[1].animation->frames[2].pixels, 1); }, 1},
        {"one frame's pixels, the same text unshared",
         [](auto& p) { p[1].animation->frames[2].pixels = std::string(p[1].animation->frames[2].pixels); }, 0},
        {"a frame's delay", [](auto& p) { p[1].animation->frames[0].delay += 10; }, 1},
        {"a frame added", [](auto& p) { p[1].animation->frames.push_back(p[1].animation->frames[0]); }, 1},
        {"the animation removed", [](auto& p) { p[1].animation.reset(); }, 1},
        {"renamed", [](auto& p) { p[0].name = "Renamed"; }, 1},
        {"favourite", [](auto& p) { p[0].favorite = true; }, 1},
        {"the library reordered", [](auto& p) { std::swap(p[0], p[1]); }, 0},
        {"one removed", [](auto& p) { p.erase(p.begin()); }, 0},
        {"a duplicate of one", [](auto& p) { p.push_back(p[0]); }, 1},
    };
    for (const Case& c : cases) {
        std::vector<core::Profile> profiles = {solid_profile("a", "A", 4, 4), animated_profile("g", 3)};
        ProfileTextCache cache;
        (void)cache.texts_for(profiles);
        c.change(profiles);
        const auto texts = cache.texts_for(profiles);
        TextPieces second;
        append_array(second, texts);
        // The size is worked out without building the text, so it has to match what append_array
        // really wrote, brackets and commas included.
        EXPECT_EQ(array_size(texts), second.size()) << c.name;
        EXPECT_EQ(second.joined(), fresh_array(profiles)) << c.name;
        EXPECT_EQ(cache.last_encoded(), c.want_encoded) << c.name;
    }
}

// A settings change leaves the list's revision alone: every text is reused
// without reading a pixel. A change to the list is checked and encoded anew.
TEST(ProfileText, APublicationAfterASettingsChangeReusesEveryProfileUnread) {
    core::StoreData data;
    data.profiles = {solid_profile("a", "A", 8, 8), animated_profile("g", 4)};
    testing::ShellFixture fixture({.data = data});
    (void)state_snapshot_text(*fixture.shell);
    // The guard is a temporary and lets go at the end of this statement, before the snapshot reads
    // the store.
    fixture.shell->store.lock()->data.settings.thickness = 3;
    const std::string text = state_snapshot_text(*fixture.shell);
    {
        auto cache = fixture.shell->profile_texts.lock();
        EXPECT_EQ(cache->last_encoded(), 0u);
        EXPECT_EQ(cache->last_reused(), 2u);
        // Zero compared shows the unchanged revision was enough and no content was looked at.
        EXPECT_EQ(cache->last_compared(), 0u);
    }
    // Every snapshot takes a new number, so the value made here is dumped under the number that
    // text carries; otherwise the two could never be equal.
    EXPECT_EQ(text, testing::dump_numbered_as(state_snapshot(*fixture.shell), text));

    {
        auto store = fixture.shell->store.lock();
        // The list is changed through edit(), and the reference is used only while the store guard
        // is held.
        auto& frame = store->data.profiles.edit()[1].animation->frames[3];
        frame.pixels = flipped(frame.pixels, 0);
    }
    const std::string changed = state_snapshot_text(*fixture.shell);
    {
        auto cache = fixture.shell->profile_texts.lock();
        // The new revision makes the cache check both profiles: "g" differs and is encoded, while
        // "a" is compared, found equal and reused.
        EXPECT_EQ(cache->last_encoded(), 1u);
        EXPECT_EQ(cache->last_reused(), 1u);
        EXPECT_GT(cache->last_compared(), 0u);
    }
    EXPECT_EQ(changed, testing::dump_numbered_as(state_snapshot(*fixture.shell), changed));
}

}  // namespace
}  // namespace profile_text_cache_test
}  // namespace pexlor::desktop
