/*
 * Builds small synthetic pictures, runs them through compose_crosshair and its helpers, and checks
 * the resulting pixels, size and position against numbers worked out by hand. The usual path is a
 * Picture from plus or from single set calls, then frames_of, then compose, then as_picture, which
 * makes the result readable pixel by pixel again. snap_axis, find_anchor and opaque_box are also
 * tested directly, the last against a plain scan over every pixel. The tests share helpers but no
 * state, so each can be run alone.
 */
#include "overlay/crosshair/crosshair_composition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/common/base64.hpp"

namespace pexlor::overlay {
namespace crosshair_composition_test {
namespace {

// The lowest byte is red and the highest is alpha, so this is opaque red. Tests shift a colour
// right by 24 to look at its alpha alone.
constexpr RgbaColor kRed = 0xFF0000FFu;

// A tightly packed RGBA image, four bytes per pixel and row after row, that starts fully
// transparent. Neither set nor at checks its coordinates, so callers must keep x below width and y
// below height.
struct Picture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
    Picture(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 0) {}
    void set(std::uint32_t x, std::uint32_t y, RgbaColor c) {
        // Byte i takes bits 8i to 8i + 7 of the colour, so red comes first in memory. Widening y
        // to size_t first keeps the index from wrapping at 32 bits.
        for (int i = 0; i < 4; ++i) rgba[(std::size_t{y} * width + x) * 4 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    RgbaColor at(std::uint32_t x, std::uint32_t y) const {
        RgbaColor c = 0;
        // Each byte becomes an RgbaColor before the shift. Left as a byte it would be promoted to
        // int, and an alpha of 0xFF shifted by 24 would land in the sign bit.
        for (int i = 0; i < 4; ++i) c |= RgbaColor{rgba[(std::size_t{y} * width + x) * 4 + i]} << (8 * i);
        return c;
    }
};

// One-pixel lines through the middle pixel of an odd-sized picture.
Picture plus(std::uint32_t size, RgbaColor colour = kRed) {
    Picture p(size, size);
    // For size 21 both lines run through index 10, with ten pixels on each side. An even size has
    // no middle pixel, and the lines would sit half a pixel off centre.
    for (std::uint32_t i = 0; i < size; ++i) {
        p.set(i, size / 2, colour);
        p.set(size / 2, i, colour);
    }
    return p;
}

// The list must not be empty, because the size comes from its first picture. That one size stands
// for all the frames, so the pictures passed together need the same dimensions.
CrosshairFrames frames_of(const std::vector<Picture>& pictures) {
    CrosshairFrames frames{{}, pictures.front().width, pictures.front().height};
    for (const auto& p : pictures) frames.frames.push_back({p.rgba, 0});
    return frames;
}

CrosshairAppearance shown() {
    CrosshairAppearance look;
    look.visible = true;
    return look;
}

CrosshairPicture compose(const CrosshairFrames& frames, const CrosshairAppearance& look, RingSettings ring = {},
                         std::size_t frame = 0, ScreenSize screen = {1280, 800}) {
    auto result = compose_crosshair({frames, frame, look, ring, screen});
    // Any other outcome is recorded as a failure, and an empty picture is returned so that
    // std::get cannot throw. Tests that expect a hidden or refused crosshair therefore call
    // compose_crosshair themselves.
    EXPECT_TRUE(std::holds_alternative<CrosshairPicture>(result));
    return std::holds_alternative<CrosshairPicture>(result) ? std::get<CrosshairPicture>(result) : CrosshairPicture{};
}

Picture as_picture(const CrosshairPicture& c) {
    Picture p(c.width, c.height);
    p.rgba = c.rgba;
    return p;
}

// The axes are given in pixel edges, not pixel indices: an axis of 16 lies between columns 15 and
// 16 and swaps them, while an axis of 10.5 maps column 10 onto itself.
bool mirror_symmetric(const Picture& p, double axis_x, double axis_y) {
    // Mirror about x = axis_x: pixel x maps to 2 * axis_x - 1 - x.
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // Signed 64-bit arithmetic lets a mirrored index go below zero, where the test that
            // follows can see it. Unsigned arithmetic would wrap to a huge value.
            const auto mx = static_cast<std::int64_t>(2 * axis_x) - 1 - x;
            const auto my = static_cast<std::int64_t>(2 * axis_y) - 1 - y;
            // A pixel whose mirror image falls outside the picture has no partner to compare with,
            // so it must be transparent. This lets the axis lie away from the middle of the
            // picture.
            if (mx < 0 || my < 0 || mx >= p.width || my >= p.height) {
                if ((p.at(x, y) >> 24) != 0) return false;
                continue;
            }
            if (p.at(x, y) != p.at(static_cast<std::uint32_t>(mx), y)) return false;
            if (p.at(x, y) != p.at(x, static_cast<std::uint32_t>(my))) return false;
        }
    return true;
}

// In each case the first expected value is half the given size after rounding that size up to
// even: 23 gives 12.0, 21 and 22 give 11.0, and 46 gives 23.0. The anchor thus always lands on a
// boundary between two pixels.
TEST(SnapAxis, PlacesTheAnchorAsTheWorkedCasesSay) {
    struct Case { double centre, scale; std::uint64_t size; AxisPlacement expected; };
    const Case cases[] = {
        {10.5, 1.0, 23, {12.0, 23, 11, true}},   // odd coverage: middle doubled
        {10.0, 1.0, 21, {11.0, 22, 0, false}},   // on a boundary: size rounded up to even
        {10.0, 1.0, 22, {11.0, 22, 0, false}},
        {10.5, 2.0, 46, {23.0, 46, 22, false}},  // two canvas pixels per source pixel: even, nothing doubled
    };
    for (const auto& c : cases) EXPECT_EQ(snap_axis(c.centre, c.scale, c.size), c.expected) << c.centre << " " << c.scale;
}

TEST(CrosshairComposition, WorkedExampleIsCentredAndSymmetric) {
    const auto frames = frames_of({plus(21)});
    const auto picture = compose(frames, shown());
    EXPECT_EQ(picture.width, 32u);
    EXPECT_EQ(picture.height, 32u);
    EXPECT_EQ(picture.anchor_x, 16.0);
    EXPECT_EQ(picture.anchor_y, 16.0);
    // The window's corner is the screen centre less the anchor, so window column 16 starts exactly
    // at screen column 640 on a 1280-wide screen.
    EXPECT_EQ(picture.x, 640 - 16);
    EXPECT_EQ(picture.y, 400 - 16);
    const Picture p = as_picture(picture);
    // The centre column is two pixels wide, at window columns 15 and 16, i.e. either side of the screen centre.
    for (std::uint32_t y = 5; y < 27; ++y) {
        EXPECT_EQ(p.at(15, y), kRed) << y;
        EXPECT_EQ(p.at(16, y), kRed) << y;
        // Column 14 lies just left of the doubled vertical line, so only the horizontal line may
        // colour it. That line is doubled too and covers rows 15 and 16.
        EXPECT_EQ(p.at(14, y) >> 24, y == 15 || y == 16 ? 0xFFu : 0u) << y;
    }
    // 21 source pixels plus one doubled: rows 5..26.
    EXPECT_EQ(p.at(15, 4), 0u);
    EXPECT_EQ(p.at(15, 27), 0u);
    EXPECT_TRUE(mirror_symmetric(p, 16, 16));
}

// At scale 2 the middle source pixel already covers two canvas pixels, so its centre falls on a
// boundary. Doubling it again would make the line three or more pixels wide.
TEST(CrosshairComposition, ScaleTwoDoublesEveryPixelAndNothingMore) {
    auto look = shown();
    look.scale = 2.0;
    const auto picture = compose(frames_of({plus(21)}), look);
    const Picture p = as_picture(picture);
    EXPECT_TRUE(mirror_symmetric(p, picture.anchor_x, picture.anchor_y));
    std::uint32_t wide = 0;
    // The 42-row vertical line reaches 21 rows above the anchor. A row 20 above it therefore still
    // crosses that line, yet lies well clear of the two-row horizontal one, so the count is the
    // line's width alone.
    for (std::uint32_t x = 0; x < p.width; ++x) wide += (p.at(x, 0 + static_cast<std::uint32_t>(picture.anchor_y) - 20) >> 24) != 0;
    EXPECT_EQ(wide, 2u);  // the vertical line, two canvas pixels wide
}

TEST(CrosshairComposition, HiddenWhenNothingToShow) {
    const auto frames = frames_of({plus(5)});
    auto hidden_look = shown();
    hidden_look.visible = false;
    CrosshairFrames empty{{}, 5, 5};
    CrosshairFrames no_width = frames;
    // The frame keeps its pixels here and only the stated width is zero, so the size alone has to
    // lead to the hidden result.
    no_width.width = 0;
    const RingSettings ring;
    // Only the first entry names std::pair. The element type of the list is deduced from it, and
    // the other braced entries convert to that type.
    for (const auto& [f, look] : {std::pair{frames, hidden_look}, {empty, shown()}, {no_width, shown()}})
        EXPECT_TRUE(std::holds_alternative<CrosshairHidden>(compose_crosshair({f, 0, look, ring, {1280, 800}})));
}

TEST(CrosshairComposition, AnchorOfAnEmptyCentre) {
    Picture gap(21, 21);
    // Rows and columns 8 to 11 stay clear, so the middle pixel (10, 10) is transparent. The run
    // spans edges 8 to 12, and its centre is (8 + 12) / 2 = 10.0.
    for (std::uint32_t i = 0; i < 21; ++i)
        if (i < 8 || i > 11) {
            gap.set(i, 10, kRed);
            gap.set(10, i, kRed);
        }
    const Anchor a = find_anchor({gap.rgba, 0}, 21, 21);
    EXPECT_EQ(a.x, 10.0);  // centre of the transparent run 8..11
    EXPECT_EQ(a.y, 10.0);
    Picture vertical_only(21, 21);
    for (std::uint32_t i = 0; i < 21; ++i)
        if (i < 8 || i > 11) vertical_only.set(10, i, kRed);
    // Column 10 alone would give a run of 8..11 and a y of 10.0. Since row 10 has no opaque pixel
    // to end its run, the result for both axes is the centre of the middle pixel, 10 + 0.5.
    const Anchor fallback = find_anchor({vertical_only.rgba, 0}, 21, 21);
    EXPECT_EQ(fallback.x, 10.5);  // the transparent row spans the picture
    EXPECT_EQ(fallback.y, 10.5);
}

TEST(CrosshairComposition, AnchorMovesOntoTheMiddleOfAnEvenLine) {
    Picture p(20, 21);  // a vertical line two pixels wide, columns 9 and 10
    for (std::uint32_t y = 0; y < 21; ++y) {
        p.set(9, y, kRed);
        p.set(10, y, kRed);
    }
    const Anchor a = find_anchor({p.rgba, 0}, 20, 21);  // middle pixel (10, 10)
    // Row 10 is opaque from column 9 to 10, which is edges 9 to 11 with the centre at 10.0. The
    // anchor moves half a pixel left of the middle pixel's own centre.
    EXPECT_EQ(a.x, 10.0);
    EXPECT_EQ(a.y, 10.5);  // the vertical run covers the whole column: centre 10.5
    // A frame shorter than the picture skips the refinement.
    auto short_pixels = p.rgba;
    // This drops only pixel (19, 20), which lies on neither the middle row nor the middle column.
    // The refinement is thus skipped because of the frame's length, not because a pixel it needs
    // is gone.
    short_pixels.resize(short_pixels.size() - 4);
    // The unrefined anchor is the centre of pixel width / 2, so 10.5 for a width of 20. The
    // refined answer would be 10.0, which is how the two can be told apart.
    EXPECT_EQ(find_anchor({short_pixels, 0}, 20, 21).x, 10.5);
}

TEST(CrosshairComposition, ValuesThatRoundToZeroChangeNothing) {
    const auto frames = frames_of({plus(21)});
    const auto plain = compose(frames, shown());
    auto look = shown();
    // Both 0.4 values round to zero whole pixels, so the result must match the plain picture in
    // bytes and in width, not merely look alike.
    look.thickness = 0.4;
    look.gap = 0.4;
    look.outlineColor = 0x00000000u;  // alpha 0: no outline, no padding
    const auto same = compose(frames, look);
    EXPECT_EQ(same.rgba, plain.rgba);
    EXPECT_EQ(same.width, plain.width);
}

TEST(CrosshairComposition, ColourMaskKeepsAlpha) {
    Picture p(3, 3);
    p.set(1, 1, 0x80123456u);
    // Opaque black has no colour to scale, so it would stay black if the mask were multiplied in.
    // It must come out as the mask's colour, which shows that the mask replaces the colour.
    p.set(0, 1, 0xFF000000u);
    auto look = shown();
    // The mask has an alpha of 0x10, which must not appear in the output: the two source alphas
    // 0x80 and 0xFF survive, and only the lower three bytes change.
    look.colorMask = 0x10FFEEDDu;
    const Picture out = as_picture(compose(frames_of({p}), look));
    std::vector<RgbaColor> seen;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            if (out.at(x, y) != 0) seen.push_back(out.at(x, y));
    // Without this check an entirely transparent result would pass, because the loop over the seen
    // colours would have nothing to test.
    ASSERT_FALSE(seen.empty());
    for (auto c : seen) EXPECT_TRUE(c == 0x80FFEEDDu || c == 0xFFFFEEDDu) << std::hex << c;
}

TEST(CrosshairComposition, ColourMaskTintsAStillProfileButNoAnimation) {
    constexpr RgbaColor kBlue = 0xFFFF0000u, kGreenMask = 0xFF00FF00u;
    const Picture red = plus(5), blue = plus(5, kBlue);
    struct Case {
        const char* name;
        std::vector<const Picture*> animation;  // none: a still profile
        bool animated;
    };
    const Case cases[] = {
        {"a still profile is tinted", {}, false},
        {"an animation keeps the colours of every frame", {&red, &blue}, true},
        {"an animation of one frame is still an animation", {&blue}, true},
    };
    auto look = shown();
    look.colorMask = kGreenMask;
    for (const Case& c : cases) {
        core::Profile profile;
        profile.width = profile.height = 5;
        // The profile's own pixels are red in every case. A frame that draws blue must therefore
        // have come from the animation, which matters most for the animation of a single blue
        // frame.
        profile.pixels = core::base64_encode(red.rgba);
        if (!c.animation.empty()) {
            profile.animation.emplace();
            for (const Picture* frame : c.animation) profile.animation->frames.push_back({core::base64_encode(frame->rgba), 100});
        }
        const auto frames = CrosshairFrames::from_profile(profile);
        ASSERT_TRUE(frames) << c.name << ": " << frames.error();
        EXPECT_EQ(frames->animated, c.animated) << c.name;
        for (std::size_t i = 0; i < frames->frames.size(); ++i) {
            // Pixel (2, 2) is where the two lines of a 5 x 5 plus cross, so it is opaque and holds
            // the colour of its whole frame.
            const RgbaColor own = c.animation.empty() ? kRed : c.animation[i]->at(2, 2);
            const Picture out = as_picture(compose(*frames, look, {}, i));
            std::size_t drawn = 0;
            for (std::uint32_t y = 0; y < out.height; ++y)
                for (std::uint32_t x = 0; x < out.width; ++x)
                    if (const RgbaColor seen = out.at(x, y); seen != 0) {
                        ++drawn;
                        // The mask is opaque and so is the red, so a tinted pixel equals the mask
                        // exactly. An animated frame must show its own colour instead, unchanged
                        // by the mask.
                        EXPECT_EQ(seen, c.animated ? own : kGreenMask) << c.name << " frame " << i << std::hex << " " << seen;
                    }
            EXPECT_NE(drawn, 0u) << c.name << " frame " << i;
        }
    }
}

TEST(CrosshairComposition, OutlineSurroundsAndUnderlaysThePicture) {
    Picture p(2, 1);
    p.set(0, 0, 0xFFFF0000u);  // opaque blue
    p.set(1, 0, 0x80FF0000u);  // half-transparent blue
    auto look = shown();
    look.outlineColor = 0xFF00FF00u;  // opaque green
    const Picture out = as_picture(compose(frames_of({p}), look));
    std::map<RgbaColor, int> colours;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            if (out.at(x, y) != 0) ++colours[out.at(x, y)];
    // Blue over opaque green: alpha 1, G = round(255 * 127/255) = 127, B = round(255 * 128/255) = 128.
    // Where only the half-transparent pixel reaches, the outline takes its coverage: alpha 128.
    const std::map<RgbaColor, int> expected_kinds = {
        {0xFF00FF00u, 0}, {0x8000FF00u, 0}, {0xFFFF0000u, 0}, {0xFF807F00u, 0}};
    // Four kinds, each found among the expected keys, means exactly those four. The zeros stored
    // with the keys are not compared.
    ASSERT_EQ(colours.size(), 4u);
    for (const auto& [colour, count] : colours) EXPECT_TRUE(expected_kinds.contains(colour)) << std::hex << colour;
    // The padded picture is 4 x 3: ten outline pixels around two picture pixels, some doubled by the snap.
    EXPECT_GE(colours[0xFF00FF00u] + colours[0x8000FF00u], 10);
    // Doubling the single picture row turns 4 x 3 into 4 x 4. The column that only the
    // half-transparent pixel reaches gives 4 half-covered pixels, and the rest of the outline
    // gives 3 + 3 + 2 = 8 opaque ones.
    EXPECT_EQ(colours[0x8000FF00u] * 2, colours[0xFF00FF00u]);

    look.outlineColor = 0x8000FF00u;  // the outline's alpha scales the coverage: floor(255 * 128 / 255)
    const Picture half = as_picture(compose(frames_of({p}), look));
    EXPECT_EQ(half.at(0, 0) >> 24, 0u);
    bool seen_half_green = false;
    for (std::uint32_t y = 0; y < half.height; ++y)
        for (std::uint32_t x = 0; x < half.width; ++x) seen_half_green |= half.at(x, y) == 0x8000FF00u;
    EXPECT_TRUE(seen_half_green);
}

TEST(CrosshairComposition, GapIsPunchedAroundTheAnchor) {
    auto look = shown();
    look.gap = 4;
    const auto picture = compose(frames_of({plus(21)}), look);
    const Picture out = as_picture(picture);
    // gs 4, half 2: rows and columns 14..17 cleared; the line continues outside.
    for (std::uint32_t i = 14; i < 18; ++i) {
        // The anchor is 16, so a gap of 4 clears 16 - 2 to 16 + 1 on both axes. Column 15 and row
        // 16 each lie on a doubled line, so without the gap these pixels would be red.
        EXPECT_EQ(out.at(15, i), 0u) << i;
        EXPECT_EQ(out.at(i, 16), 0u) << i;
    }
    EXPECT_EQ(out.at(15, 13), kRed);
    EXPECT_EQ(out.at(15, 18), kRed);
}

TEST(CrosshairComposition, OpacityScalesAlphaAndZeroStillPresents) {
    const auto frames = frames_of({plus(21)});
    auto look = shown();
    look.opacity = 0.5;
    EXPECT_EQ(as_picture(compose(frames, look)).at(15, 10), 0x800000FFu);  // round(127.5) = 128
    look.opacity = 0.0;
    // compose fails on anything but a picture, so this also checks that zero opacity is not
    // reported as hidden. The window keeps its size and holds only zero bytes.
    const auto invisible = compose(frames, look);
    EXPECT_EQ(invisible.width, 32u);
    for (auto byte : invisible.rgba) ASSERT_EQ(byte, 0);
}

TEST(CrosshairComposition, PlacementFollowsOffsetsRingRoomAndAllFrames) {
    const auto frames = frames_of({plus(21)});
    auto look = shown();
    look.offsetX = 10.4;
    look.offsetY = -3;
    const auto moved = compose(frames, look);
    // The offset 10.4 is rounded to 10 whole pixels before it is added, which gives 640 + 10 - 16
    // = 634.
    EXPECT_EQ(moved.x, 640 + 10 - 16);
    EXPECT_EQ(moved.y, 400 - 3 - 16);

    RingSettings ring;
    ring.enabled = true;
    ring.maxRadius = 90;
    ring.thickness = 2;  // E = ceil(2 * 92) + 8 = 192
    const auto roomy = compose(frames, shown(), ring);
    EXPECT_EQ(roomy.width, 192u);
    EXPECT_EQ(roomy.anchor_x, 96.0);
    ring.maxRadius = -5;  // below 1: E = 2 + 8
    // A ring extent of 10 is smaller than the picture needs, so the width is the same 32 as with
    // no ring at all.
    EXPECT_EQ(compose(frames, shown(), ring).width, 32u);

    // A later frame reaching further than frame 0 sizes the window for both frames.
    Picture small(21, 21), big(21, 21);
    small.set(10, 10, kRed);
    big.set(0, 10, kRed);
    big.set(20, 10, kRed);
    const auto animation = frames_of({small, big});
    // Equal widths keep the window from changing size as the animation runs, although frame 0 has
    // just one pixel and frame 1 spans 21 columns.
    EXPECT_EQ(compose(animation, shown(), {}, 0).width, compose(animation, shown(), {}, 1).width);
    EXPECT_EQ(compose(animation, shown(), {}, 0).width, 32u);
    // An index out of range draws frame 0.
    EXPECT_EQ(compose(animation, shown(), {}, 7).rgba, compose(animation, shown(), {}, 0).rgba);
}

// The box as its rule reads: every pixel of every frame with alpha, a short
// frame read as far as it goes.
std::optional<PixelBox> box_by_every_pixel(const CrosshairFrames& frames) {
    std::optional<PixelBox> box;
    for (const auto& frame : frames.frames)
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(std::uint64_t{frames.width} * frames.height, frame.pixels.size() / 4); ++i) {
            if (frame.pixels[i * 4 + 3] == 0) continue;
            const std::uint64_t x = i % frames.width, y = i / frames.width;
            // Boxes are half-open: the maximum is one past the last pixel, so a single pixel at
            // (7, 2) gives 7, 2, 8, 3.
            const PixelBox one{x, y, x + 1, y + 1};
            box = box ? PixelBox{std::min(box->min_x, x), std::min(box->min_y, y), std::max(box->max_x, x + 1),
                                 std::max(box->max_y, y + 1)}
                      : one;
        }
    return box;
}

// Later frames widen the box in rows already inside it, on either side, at
// the edges of the eight-pixel steps the scan takes and in a short frame.
TEST(CrosshairComposition, OpaqueBoxHoldsEveryOpaquePixelOfEveryFrame) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pixels;  // per frame
        std::size_t short_by = 0;  // bytes missing from the last frame
    };
    const Case cases[] = {
        {"all transparent", 19, 5, {{}, {}}},
        {"one pixel", 19, 5, {{{7, 2}}}},
        {"a later frame reaches left and right in a boxed row", 40, 9, {{{16, 4}, {23, 6}}, {{0, 5}}, {{39, 5}}}},
        {"a later frame reaches up and down", 40, 9, {{{16, 4}}, {{15, 0}, {17, 8}}}},
        {"edges of the steps", 33, 3, {{{8, 1}, {24, 1}}, {{7, 1}}, {{25, 0}, {32, 2}}}},
        {"first pixel of the last step from the right", 33, 3, {{{3, 1}}, {{25, 1}}}},
        {"last pixel of the first step from the left", 33, 3, {{{30, 1}}, {{7, 1}}}},
        {"one column", 1, 7, {{{0, 3}}, {{0, 6}}}},
        {"a short last frame", 20, 6, {{{10, 2}}, {{19, 4}, {1, 5}}}, 4 * 5},
        {"inside the box changes nothing", 30, 8, {{{2, 1}, {27, 6}}, {{10, 3}, {20, 4}}}},
    };
    for (const auto& c : cases) {
        CrosshairFrames frames{{}, c.width, c.height};
        for (const auto& opaque : c.pixels) {
            Picture p(c.width, c.height);
            // An alpha of 1 is the lowest that is not transparent, so a scan with a higher
            // threshold would miss these pixels. Their colour bytes are zero, so only the alpha
            // can mark them.
            for (const auto& [x, y] : opaque) p.set(x, y, 0x01000000u);
            frames.frames.push_back({p.rgba, 0});
        }
        // A short_by of 20 bytes removes the last five pixels, columns 15 to 19 of row 5 in the 20
        // x 6 case. The pixel at (1, 5) is still there and must still be counted.
        frames.frames.back().pixels.resize(frames.frames.back().pixels.size() - c.short_by);
        EXPECT_EQ(opaque_box(frames), box_by_every_pixel(frames)) << c.what;
    }
}

TEST(CrosshairComposition, OversizedPicturesAreRefused) {
    const auto frames = frames_of({plus(21)});
    auto look = shown();
    // A scale of 1e6 makes 21 source pixels 21 million wide. That still fits in 32 bits, so the
    // size limit itself has to refuse it.
    look.scale = 1e6;
    EXPECT_TRUE(std::holds_alternative<CrosshairTooLarge>(compose_crosshair({frames, 0, look, {}, {1280, 800}})));
    look.scale = 1e300;  // beyond 32 bits
    EXPECT_TRUE(std::holds_alternative<CrosshairTooLarge>(compose_crosshair({frames, 0, look, {}, {1280, 800}})));
    RingSettings ring;
    ring.enabled = true;
    ring.maxRadius = 1e7;
    EXPECT_TRUE(std::holds_alternative<CrosshairTooLarge>(compose_crosshair({frames, 0, shown(), ring, {1280, 800}})));
    // One frame with no pixel data at all. There is nothing to scan, so the refusal has to come
    // from the stated dimensions.
    CrosshairFrames huge{{{{}, 0}}, 100000, 100000};  // the size says more than the pixels hold
    EXPECT_TRUE(std::holds_alternative<CrosshairTooLarge>(compose_crosshair({huge, 0, shown(), {}, {1280, 800}})));
}

TEST(CrosshairComposition, AReusedBufferGivesTheSamePicture) {
    const auto frames = frames_of({plus(21)});
    auto look = shown();
    look.scale = 3.0;
    look.gap = 2;
    const auto fresh = compose(frames, look);
    // A dirty buffer of the same size, a larger one, and one far too large, which is let go.
    for (const std::size_t bytes : {fresh.rgba.size(), fresh.rgba.size() * 2, std::size_t{16} << 20}) {
        // Every reused byte starts as 0xEE, so a pixel that composition fails to clear or write
        // shows up as a difference from the fresh picture.
        auto reused = compose_crosshair({frames, 0, look, {}, {1280, 800}}, std::vector<std::uint8_t>(bytes, 0xEE));
        const auto& picture = std::get<CrosshairPicture>(reused);
        EXPECT_EQ(picture.rgba, fresh.rgba) << bytes;
        EXPECT_EQ(picture.extent, fresh.extent) << bytes;
        // The limit is 4 MiB. The 16 MiB buffer would break it if it were handed back with the
        // picture, so that memory must not stay attached to a small crosshair.
        EXPECT_LT(picture.rgba.capacity(), std::size_t{4} << 20) << bytes;
    }
}

TEST(CrosshairComposition, ExtentBoundsTheDrawnPixelsAndRowRepeatsAreTrue) {
    auto look = shown();
    for (const double scale : {1.0, 2.0, 3.5}) {
        look.scale = scale;
        look.gap = scale == 1.0 ? 0 : 3;
        const auto picture = compose(frames_of({plus(21)}), look);
        // The box starts inside out, with its minimum at the far corner and its maximum at zero,
        // so the first drawn pixel sets all four sides.
        PixelBox drawn{picture.width, picture.height, 0, 0};
        for (std::uint64_t y = 0; y < picture.height; ++y)
            for (std::uint64_t x = 0; x < picture.width; ++x) {
                if (picture.rgba[(y * picture.width + x) * 4 + 3] == 0) continue;
                drawn = {std::min(drawn.min_x, x), std::min(drawn.min_y, y), std::max(drawn.max_x, x + 1),
                         std::max(drawn.max_y, y + 1)};
            }
        EXPECT_EQ(picture.extent, drawn) << scale;  // no colour bytes hide outside: alpha 0 pixels are zero
        ASSERT_EQ(picture.row_repeats.size(), picture.height);
        const std::size_t row = std::size_t{picture.width} * 4;
        bool drawn_row_repeated = false;
        // Row 0 has no row above it to repeat, so the comparison starts at row 1.
        for (std::size_t y = 1; y < picture.height; ++y) {
            if (picture.row_repeats[y] == 0) continue;
            // Blank rows above and below the drawing repeat as well. Only repeats inside the
            // extent count here, or the check on scaled pictures would pass without a single drawn
            // row being flagged.
            drawn_row_repeated |= y >= picture.extent.min_y && y < picture.extent.max_y;
            EXPECT_TRUE(std::equal(&picture.rgba[y * row], &picture.rgba[(y + 1) * row], &picture.rgba[(y - 1) * row]))
                << scale << " row " << y;
        }
        // Scaled up, a source row fills several window rows.
        if (scale >= 2.0) {
            EXPECT_TRUE(drawn_row_repeated) << scale;
        }
    }
}

}  // namespace
}  // namespace crosshair_composition_test
}  // namespace pexlor::overlay
