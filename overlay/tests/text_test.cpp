// Fonts from a folder, measured and drawn lines, and the tight text-bind layout.
#include "overlay/text/text.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "core/raster/raster.hpp"
#include "overlay/text/fonts.hpp"
#include "overlay/tests/font_fixtures.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace text_test {
namespace {

using testing::FontFolder;
using testing::kDejaVuMono;
using testing::kDejaVuSans;

// Starts inside out, with left and top at the largest value and right and bottom at -1, so the
// first covered pixel sets all four sides and an untouched box counts as empty.
struct Box {
    std::int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < 0; }
};

// A pixel counts as covered when its alpha byte, the fourth, is not 0, however faint.
Box coverage_box(const core::Raster& picture) {
    Box box;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4 + 3] != 0) {
                box.left = std::min(box.left, static_cast<std::int32_t>(x));
                box.top = std::min(box.top, static_cast<std::int32_t>(y));
                box.right = std::max(box.right, static_cast<std::int32_t>(x));
                box.bottom = std::max(box.bottom, static_cast<std::int32_t>(y));
            }
    return box;
}

core::Raster blank(std::uint32_t w, std::uint32_t h) { return *core::create_raster(w, h); }

struct LoadCase {
    const char* name;
    std::vector<FontFolder::File> files;
    bool status_slot;
    const char* chosen;  // nullptr: no font
};

class FontLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FontLoading, TakesTheFirstFileThatParsesAndNamesIt) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto& c = GetParam();
    FontFolder folder(c.files);
    system::testing::LogCapture log("pexlor_overlay::text");
    auto font = c.status_slot ? load_status_font(folder.text()) : load_bind_font(folder.text());
    if (c.chosen == nullptr) {
        EXPECT_EQ(font, nullptr);
        // The whole log is compared, so a file that was skipped must not leave a line of its own.
        EXPECT_EQ(log.text(), c.status_slot
                                  ? "warning no monospace font found \u2014 status text will render blank\n"
                                  : "warning no usable system font found \u2014 text binds will render blank\n");
        return;
    }
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(log.text(), std::string("info ") +
                              (c.status_slot ? "status overlay using font: " : "text binds using font: ") +
                              folder.text() + c.chosen + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FontLoading,
    ::testing::Values(
        LoadCase{"regular_monospace", {{"consola.ttf", kDejaVuMono}, {"cour.ttf", kDejaVuMono}}, true, "consola.ttf"},
        LoadCase{"bold_when_regular_missing", {{"consolab.ttf", kDejaVuMono}}, true, "consolab.ttf"},
        LoadCase{"unparsable_file_skipped", {{"consola.ttf", {}}, {"lucon.ttf", kDejaVuMono}}, true, "lucon.ttf"},
        LoadCase{"no_status_font", {{"segoeui.ttf", kDejaVuSans}}, true, nullptr},
        LoadCase{"sans_serif_after_missing_ones", {{"arial.ttf", kDejaVuSans}, {"consola.ttf", kDejaVuMono}}, false,
                 "arial.ttf"},
        LoadCase{"monospace_as_last_resort", {{"consola.ttf", kDejaVuMono}}, false, "consola.ttf"},
        LoadCase{"no_bind_font", {{"segoeui.ttf", {}}}, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontLoading, EmptyFolderReadsNothing) {
    // A folder that could not be found must not turn the names into paths of the working folder.
    system::testing::LogCapture log("pexlor_overlay::text");
    EXPECT_EQ(load_status_font(""), nullptr);
    EXPECT_NE(log.text().find("no monospace font found"), std::string::npos);
}

// Counts the calls of counting_loader, a plain function without captures, so the count lives
// outside it. The test sets it to 0 first because it outlives a single run.
int loads = 0;
std::unique_ptr<FontFace> counting_loader(std::string_view folder) {
    ++loads;
    return load_status_font(folder);
}

TEST(FontSlot, FillsOnceAndNeverRetriesAFailedLoad) {
    PEXLOR_REQUIRE_DEJAVU();
    loads = 0;
    FontSlot empty{counting_loader};
    EXPECT_EQ(empty.get(""), nullptr);
    FontFolder folder({{"consola.ttf", kDejaVuMono}});
    // The folder now has a usable font, yet the slot keeps the null from its first get and does
    // not call the loader again.
    EXPECT_EQ(empty.get(folder.text()), nullptr);
    EXPECT_EQ(loads, 1);

    FontSlot filled{counting_loader};
    const FontFace* first = filled.get(folder.text());
    ASSERT_NE(first, nullptr);
    // Once filled, the slot returns the same face and ignores the folder. The count of 2 is one
    // load for each of the two slots.
    EXPECT_EQ(filled.get(""), first);
    EXPECT_EQ(loads, 2);
}

TEST(MeasureText, WithoutAFontEstimatesEachCharacter) {
    // Each character counts as 0.55 of the pixel size: 4 * 0.55 * 512 = 1126.4. At the low end the
    // size is held at 1, so 0.2 gives 0.55 below.
    EXPECT_DOUBLE_EQ(measure_text(nullptr, "abcd", 600), 1126.4);  // clamped to 512
    EXPECT_DOUBLE_EQ(measure_text(nullptr, "", 14), 0.0);
    // Two characters give 2 * 5.5 = 11; the dash is three bytes in UTF-8, so counting bytes would
    // give 22.
    EXPECT_DOUBLE_EQ(measure_text(nullptr, "\u2014x", 10), 11.0);  // characters, not bytes
    EXPECT_DOUBLE_EQ(measure_text(nullptr, "a", 0.2), 0.55);       // at least 1 px
}

TEST(MeasureText, SumsTheAdvancesOfTheGlyphs) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_mono();
    ASSERT_NE(font, nullptr);
    const double one = measure_text(font.get(), "0", 20);
    // Rules out a width of 0, with which the sum below would also hold.
    EXPECT_GT(one, 5.0);
    EXPECT_NEAR(measure_text(font.get(), "1000 ms", 20), 7 * one, 1e-9);  // a monospace face
    EXPECT_EQ(measure_text(font.get(), "", 20), 0.0);
}

TEST(Glyphs, AnUnmappedCharacterIsGlyphZero) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_sans();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyph_index(U'\U0010FFFD'), 0u);
    // Shows that the font maps characters at all; a lookup that answered 0 for everything would
    // pass the line above.
    ASSERT_NE(font->glyph_index(U'A'), 0u);
    const auto notdef = font->glyph_metrics(0, 30);
    EXPECT_DOUBLE_EQ(measure_text(font.get(), "\U0010FFFD", 30), notdef.advance);

    // Two different unmapped characters draw the same box.
    auto first = blank(80, 60), second = blank(80, 60);
    draw_text(font.get(), first, "\U0010FFFD", 0, 0, 60, 30, 0xFFFFFFFF);
    draw_text(font.get(), second, "\U000E0FFF", 0, 0, 60, 30, 0xFFFFFFFF);
    // Two blank pictures would be equal as well, so the box must first be seen.
    EXPECT_FALSE(coverage_box(first).empty());
    EXPECT_EQ(first, second);
}

// The ascent and the picture height draw_text builds its line on.
struct LineBox {
    std::int32_t ascent;
    std::int32_t height;
};
// Works the line out from the font's metrics, so draw_text is checked against a second
// calculation. Each char is passed on as a code point, so text must be ASCII.
LineBox line_box(const FontFace& font, std::string_view text, float px) {
    const auto metrics = *font.line_metrics();
    const float a = std::max(1.0f, std::ceil(px / font.units_per_em() * metrics.ascent));
    std::int32_t deepest = 0;
    // ymin is negative for a glyph reaching below the baseline, so -ymin is its depth; a glyph
    // that stays above leaves deepest at 0.
    for (const char c : text) deepest = std::max(deepest, -font.glyph_metrics(font.glyph_index(c), px).ymin);
    // One margin row above the ascent and one below the deepest glyph: an ascent of 19 and a depth
    // of 0 make 19 + 1 + 0 + 1 = 21.
    return {static_cast<std::int32_t>(a), static_cast<std::int32_t>(std::ceil(a + 1 + deepest + 1))};
}

TEST(DrawText, SitsOnTheAscentAndCentresInTheLineBox) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_mono();
    ASSERT_NE(font, nullptr);
    const float px = 20;
    const LineBox line = line_box(*font, "H", px);
    const auto h = font->glyph_metrics(font->glyph_index(U'H'), px);

    // A box exactly the line's height: H stands on the baseline, one row below the ascent.
    auto exact = blank(60, 80);
    draw_text(font.get(), exact, "H", 10, 30, line.height, px, 0xFF0000FF);
    const Box e = coverage_box(exact);
    // The margin takes row 30, so the ascent's rows run from 31 to 30 + ascent and H stands in the
    // last of them.
    EXPECT_EQ(e.bottom, 30 + line.ascent);
    EXPECT_EQ(e.left, 10 + static_cast<std::int32_t>(std::lround(h.xmin + 1.0f)));
    EXPECT_EQ(core::get_pixel(exact, e.left, e.bottom) & 0x00FFFFFFu, 0x0000FFu);

    // A box 10 rows short moves the text up by half the difference, above y.
    auto short_box = blank(60, 80);
    draw_text(font.get(), short_box, "H", 10, 30, line.height - 10, px, 0xFF0000FF);
    const Box s = coverage_box(short_box);
    EXPECT_EQ(s.top, e.top - 5);
    EXPECT_EQ(s.bottom, e.bottom - 5);

    // A box of 0 puts the line's middle on y: its upper half falls above the picture.
    auto above = blank(60, 80);
    draw_text(font.get(), above, "H", 10, 0, 0, px, 0xFF0000FF);
    // lround takes halves away from zero, so a height of 21 gives -10.5 and then -11. e.bottom was
    // measured with y at 30, hence the - 30 below.
    const auto offset = static_cast<std::int32_t>(std::lround(-line.height * 0.5));
    EXPECT_EQ(coverage_box(above).bottom, e.bottom - 30 + offset);
}

TEST(DrawText, ColourAlphaCapsCoverageAndNothingWithoutAFont) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_mono();
    auto picture = blank(60, 40);
    draw_text(font.get(), picture, "M", 0, 0, 40, 24, 0x40FFFFFF);
    std::uint32_t highest = 0;
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) highest = std::max<std::uint32_t>(highest, picture.pixels[i]);
    // The strokes of M have fully covered pixels, and on an empty picture those take the colour's
    // own alpha, so 0x40 is reached but not passed.
    EXPECT_EQ(highest, 0x40u);

    auto untouched = blank(60, 40);
    draw_text(nullptr, untouched, "M", 0, 0, 40, 24, 0xFFFFFFFF);
    EXPECT_TRUE(coverage_box(untouched).empty());
}

TEST(BindTextLayout, OneSpaceIsATransparentBoxOfThePixelSize) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_sans();
    ASSERT_NE(font, nullptr);
    const float px = 40.7f;
    const auto space = font->glyph_metrics(font->glyph_index(U' '), px);
    const auto picture = layout_bind_text(*font, " ", px, 0xFFFFFFFF);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, static_cast<std::uint32_t>(std::ceil(space.advance)) + 2);
    // 40.7 is cut to 40, not rounded to 41, and a margin of 1 px on each side adds 2.
    EXPECT_EQ(picture->height, 40u + 2);
    EXPECT_TRUE(coverage_box(*picture).empty());
}

TEST(BindTextLayout, HugsTheGlyphsWithAOnePixelMargin) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_sans();
    ASSERT_NE(font, nullptr);
    // Small pixel size: the ascender and descender together exceed it, so the glyphs decide the height.
    const auto picture = layout_bind_text(*font, "Hg", 10, 0xFF00FF00);
    ASSERT_TRUE(picture.has_value());
    const Box box = coverage_box(*picture);
    EXPECT_EQ(box.top, 1);
    // bottom is inclusive: the last row is height - 1 and is the margin, so the glyphs end at
    // height - 2.
    EXPECT_EQ(box.bottom, static_cast<std::int32_t>(picture->height) - 2);
    EXPECT_GT(picture->height, 12u);
    EXPECT_GE(box.left, 1);
    EXPECT_LE(box.right, static_cast<std::int32_t>(picture->width) - 2);
}

TEST(BindTextLayout, RefusesATextWiderThanAnyWindowBeforeAllocating) {
    PEXLOR_REQUIRE_DEJAVU();
    const auto font = testing::dejavu_sans();
    ASSERT_NE(font, nullptr);
    const auto refused = layout_bind_text(*font, std::string(100'000, 'W'), 512, 0xFFFFFFFF);
    ASSERT_FALSE(refused.has_value());
    // The refusal is an error value that carries the width, not a clipped picture.
    EXPECT_GT(refused.error().width, 16384u);
}

}  // namespace
}  // namespace text_test
}  // namespace pexlor::overlay
