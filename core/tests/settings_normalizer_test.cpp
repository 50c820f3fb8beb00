/*
 * Checks that the normalisers for status, cursor and audio settings turn any input into values
 * within the accepted ranges and words. Each test fills a settings struct, passes it through the
 * normaliser and compares the returned copy. Numbers out of range move to the nearest bound, while
 * unknown words and non-finite floats fall back to a fixed value. Trimming, letter case and
 * fallbacks differ from field to field, so the tables spell them out one by one.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/store/audio_settings.hpp"
#include "core/store/cursor_settings.hpp"
#include "core/store/status_settings.hpp"

namespace pexlor::core {
namespace settings_normalizer_test {
namespace {

// NaN compares unequal to itself and false in every ordering, so a plain clamp can't be relied on
// to catch it; the float tables below therefore test it by itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NormalizeStatusSettings, ClampsNumbers) {
    struct Case {
        std::uint32_t in, out;
    };
    // Each table takes the values just outside and on both bounds. A fresh struct per row keeps
    // one row from affecting the next.
    for (const auto& [in, out] : {Case{0, 10}, {9, 10}, {10, 10}, {24, 24}, {25, 24}}) {
        StatusSettings status;
        status.textSize = in;
        EXPECT_EQ(normalize_status_settings(status).textSize, out) << in;
    }
    for (const auto& [in, out] : {Case{19, 20}, {20, 20}, {100, 100}, {101, 100}}) {
        StatusSettings status;
        status.opacity = in;
        EXPECT_EQ(normalize_status_settings(status).opacity, out) << in;
    }
    // The largest 32-bit value must clamp down to 5000 too, which a detour through a signed type
    // could turn into the lower bound.
    for (const auto& [in, out] : {Case{499, 500}, {500, 500}, {5000, 5000}, {5001, 5000}, {4294967295u, 5000}}) {
        StatusSettings status;
        status.pingIntervalMs = in;
        EXPECT_EQ(normalize_status_settings(status).pingIntervalMs, out) << in;
    }
}

TEST(NormalizeStatusSettings, CornerAndPingHost) {
    struct Case {
        std::string in, out;
    };
    // Corner names must match exactly: neither capitals nor a leading space are forgiven, and
    // anything else becomes top_right.
    for (const auto& [in, out] : {Case{"top_left", "top_left"}, {"bottom_right", "bottom_right"},
                                  {"TOP_LEFT", "top_right"}, {" top_left", "top_right"}, {"", "top_right"}}) {
        StatusSettings status;
        status.corner = in;
        EXPECT_EQ(normalize_status_settings(status).corner, out) << in;
    }
    struct Place {
        std::string_view corner;
        std::uint8_t place;
    };
    // The place is 2 for bottom plus 1 for right, so bottom_right is 3. Unknown names give 1, the
    // place of top_right, in line with the normaliser's fallback.
    for (const auto& [corner, place] : {Place{"top_left", 0}, {"top_right", 1}, {"bottom_left", 2},
                                        {"bottom_right", 3}, {"middle", 1}, {"Top_left", 1}})
        EXPECT_EQ(status_corner_place(corner), place) << corner;
    // 249 letters and the four characters of .com make 253, the longest host accepted; one letter
    // more falls back to the default host.
    const std::string host_253 = std::string(249, 'a') + ".com";
    const std::string host_254 = std::string(250, 'a') + ".com";
    // 253 scalar values written with two-byte characters still pass.
    const std::string host_253_wide = std::string(252, 'a') + "\xc3\xa9";
    // Space around a host is trimmed, but space inside it rejects the whole host, and both rules
    // cover spaces outside ASCII. The literal before "b" is split because a hex escape takes every
    // hex digit that follows, and b is one.
    for (const auto& [in, out] : {Case{" 8.8.8.8\t", "8.8.8.8"}, {"", "1.1.1.1"}, {"   ", "1.1.1.1"},
                                  {"a b", "1.1.1.1"}, {"a\xe3\x80\x80" "b", "1.1.1.1"}, {"\xc2\xa0x\xc2\xa0", "x"},
                                  {host_253, host_253}, {host_254, "1.1.1.1"}, {host_253_wide, host_253_wide}}) {
        StatusSettings status;
        status.pingHost = in;
        EXPECT_EQ(normalize_status_settings(status).pingHost, out) << in;
    }
}

TEST(NormalizeStatusSettings, KeepsBooleansAndExtra) {
    StatusSettings status;
    status.showFps = true;
    status.showRadar = false;
    status.extra = {{"k", 1}};
    // Comparing the whole struct works because the untouched defaults are already within bounds.
    // Unknown keys kept in extra must pass through unchanged.
    EXPECT_EQ(normalize_status_settings(status), status);
}

TEST(NormalizeCursorSettings, SourcePresetAndProfile) {
    struct Case {
        std::string source, preset, profile_id;
        std::string out_source, out_preset, out_profile_id;
    };
    // Source and preset are trimmed and lowercased before matching. The source profile needs an id
    // that isn't blank; with "   " it falls back to preset and the id becomes empty. An unknown
    // source also becomes preset but keeps its id, and an unknown preset becomes crosshair
    // whatever the source is.
    const Case cases[] = {
        {" PROFILE ", "dot", "p1", "profile", "dot", "p1"},
        {"profile", "dot", "   ", "preset", "dot", ""},
        {"profile", "dot", " p2 ", "profile", "dot", "p2"},
        {"image", "dot", "p1", "preset", "dot", "p1"},
        {"preset", " RiNg ", "", "preset", "ring", ""},
        {"preset", "arrow", "", "preset", "crosshair", ""},
        {"profile", "arrow", "p", "profile", "crosshair", "p"},
        {"PRÉSET", "pointer", "", "preset", "pointer", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + "|" + c.preset + "|" + c.profile_id);
        CursorSettings cursor;
        cursor.source = c.source;
        cursor.preset = c.preset;
        cursor.profileId = c.profile_id;
        const CursorSettings out = normalize_cursor_settings(cursor);
        EXPECT_EQ(out.source, c.out_source);
        EXPECT_EQ(out.preset, c.out_preset);
        EXPECT_EQ(out.profileId, c.out_profile_id);
    }
}

TEST(NormalizeCursorSettings, Floats) {
    struct Case {
        double in, out;
    };
    // Finite sizes clamp to 32 to 256, but infinity doesn't count as very large: it gives the
    // default 64, just as NaN does, and not 256.
    for (const auto& [in, out] : {Case{10, 32}, {1000, 256}, {100.7, 100.7}, {nan, 64}, {inf, 64}, {-inf, 64}}) {
        CursorSettings cursor;
        cursor.size = in;
        EXPECT_EQ(normalize_cursor_settings(cursor).size, out) << in;
    }
    for (const auto& [in, out] : {Case{0, 0.2}, {0.5, 0.5}, {2, 1}, {nan, 1}}) {
        CursorSettings cursor;
        cursor.opacity = in;
        EXPECT_EQ(normalize_cursor_settings(cursor).opacity, out) << in;
    }
    // Both axes share the range 0 to 1 and fall back to the middle, 0.5, when the input isn't
    // finite.
    for (const auto& [in, out] : {Case{-1, 0}, {2, 1}, {0.25, 0.25}, {nan, 0.5}, {inf, 0.5}}) {
        CursorSettings cursor;
        cursor.hotspotX = in;
        cursor.hotspotY = in;
        const CursorSettings result = normalize_cursor_settings(cursor);
        EXPECT_EQ(result.hotspotX, out) << in;
        EXPECT_EQ(result.hotspotY, out) << in;
    }
}

TEST(NormalizeCursorSettings, OutlineColor) {
    struct Case {
        std::string in, out;
    };
    // Short and eight-digit hex colours are accepted after trimming; colour names are not and
    // become black.
    for (const auto& [in, out] : {Case{" #fff ", "#fff"}, {"#12345678", "#12345678"}, {"black", "#000000"},
                                  {"", "#000000"}}) {
        CursorSettings cursor;
        cursor.outlineColor = in;
        EXPECT_EQ(normalize_cursor_settings(cursor).outlineColor, out) << in;
    }
}

TEST(NormalizeAudioSettings, WordsAndNumbers) {
    // Most fields here hold something that must change, all in one struct, so the checks also show
    // that correcting one field doesn't disturb another.
    AudioSettings audio;
    audio.profile = "Footsteps";
    audio.customPreamp = 20;
    audio.limiterDb = 5;
    audio.boostDb = -1;
    audio.overlayPosX = -0.5;
    audio.overlayPosY = 1.5;
    audio.overlaySize = 100.0;
    audio.overlayOpacity = 2.0;
    audio.overlayStyle = "Bars";
    // Slices and sector bars aren't clamped to a plain range: 0 slices gives 12, and 4 bars gives
    // 3 although 5 is accepted further down.
    audio.overlaySlices = 0;
    audio.overlaySectorBars = 4;
    audio.overlayPlacement = "Floating";
    audio.overlayColor = "red";
    audio.overlayAccentColor = " #abc ";
    // A blank hotkey gets the default, while one with text is only trimmed, as " Ctrl+A " shows
    // below.
    audio.hotkeyAudio = "   ";
    audio.pendingRestore = true;
    audio.extra = {{"k", 1}};
    const AudioSettings out = normalize_audio_settings(audio);
    EXPECT_EQ(out.profile, "off");
    EXPECT_EQ(out.customPreamp, 6);
    EXPECT_EQ(out.limiterDb, 0);
    EXPECT_EQ(out.boostDb, 0);
    EXPECT_EQ(out.overlayPosX, 0.0);
    EXPECT_EQ(out.overlayPosY, 1.0);
    EXPECT_EQ(out.overlaySize, 160.0);
    EXPECT_EQ(out.overlayOpacity, 1.0);
    EXPECT_EQ(out.overlayStyle, "radar");
    EXPECT_EQ(out.overlaySlices, 12u);
    EXPECT_EQ(out.overlaySectorBars, 3u);
    EXPECT_EQ(out.overlayPlacement, "floating");
    EXPECT_EQ(out.overlayColor, "#ffffff");
    EXPECT_EQ(out.overlayAccentColor, " #abc ");  // accepted colours stay as written
    EXPECT_EQ(out.hotkeyAudio, "Alt+A");
    EXPECT_TRUE(out.pendingRestore);
    EXPECT_EQ(out.extra, audio.extra);

    // The counterpart: accepted words and counts must survive, and the decibel fields are pushed
    // past the bounds not tried above, -24 for the limiter and 24 for the boost.
    AudioSettings kept;
    kept.profile = "custom";
    kept.limiterDb = -30;
    kept.boostDb = 30;
    kept.overlaySlices = 16;
    kept.overlaySectorBars = 5;
    kept.overlayPlacement = "around_crosshair";
    kept.overlayStyle = "spectrum";
    kept.hotkeyAudio = " Ctrl+A ";
    const AudioSettings kept_out = normalize_audio_settings(kept);
    EXPECT_EQ(kept_out.profile, "custom");
    EXPECT_EQ(kept_out.limiterDb, -24);
    EXPECT_EQ(kept_out.boostDb, 24);
    EXPECT_EQ(kept_out.overlaySlices, 16u);
    EXPECT_EQ(kept_out.overlaySectorBars, 5u);
    EXPECT_EQ(kept_out.overlayPlacement, "around_crosshair");
    EXPECT_EQ(kept_out.overlayStyle, "spectrum");
    EXPECT_EQ(kept_out.hotkeyAudio, "Ctrl+A");
}

TEST(NormalizeAudioSettings, GainsAreClampedOnlyWhenThereAreTen) {
    AudioSettings audio;
    // With nine gains there is no telling which band is missing, so the list is replaced by ten
    // zeros instead of being padded. A list of ten keeps its places, and each gain is clamped to
    // -12 to 12.
    audio.customGains = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(normalize_audio_settings(audio).customGains, std::vector<std::int32_t>(10, 0));
    audio.customGains = {-20, 20, 0, 1, 2, 3, 4, 5, 6, 12};
    EXPECT_EQ(normalize_audio_settings(audio).customGains, (std::vector<std::int32_t>{-12, 12, 0, 1, 2, 3, 4, 5, 6, 12}));
}

TEST(NormalizeAudioSettings, SavedCurves) {
    AudioSettings audio;
    // The blank name is dropped before the limit of 100 applies. Of the 101 named curves after it,
    // c0 to c99 stay and c100 is cut; had the blank one used up a place, the last would be c98.
    audio.customProfiles.push_back(AudioCustomProfile{"   ", 0, {}, {}});
    for (int i = 0; i < 101; ++i)
        audio.customProfiles.push_back(AudioCustomProfile{" c" + std::to_string(i) + " ", -20, {1}, {}});
    const AudioSettings out = normalize_audio_settings(audio);
    // Stops the test on a wrong count, since front and back must not be called on an empty list.
    ASSERT_EQ(out.customProfiles.size(), 100u);
    EXPECT_EQ(out.customProfiles.front().name, "c0");
    EXPECT_EQ(out.customProfiles.back().name, "c99");
    EXPECT_EQ(out.customProfiles.front().preamp, -12);
    EXPECT_EQ(out.customProfiles.front().gains, std::vector<std::int32_t>(10, 0));

    // One curve can be normalised by itself under the same rules: the name is trimmed, also of
    // spaces outside ASCII, the preamp is held to at most 6, and extra is kept.
    const AudioCustomProfile curve =
        normalize_custom_profile(AudioCustomProfile{"\xe3\x80\x80name\t", 7, {13, -13, 0, 0, 0, 0, 0, 0, 0, 1}, {{"x", 1}}});
    EXPECT_EQ(curve.name, "name");
    EXPECT_EQ(curve.preamp, 6);
    EXPECT_EQ(curve.gains, (std::vector<std::int32_t>{12, -12, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(curve.extra, (ExtraMap{{"x", 1}}));
}

}  // namespace
}  // namespace settings_normalizer_test
}  // namespace pexlor::core
