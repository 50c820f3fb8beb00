// stb_truetype from libstb-dev, compiled into the program as a header.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace stb_test {
namespace {

TEST(StbTruetype, RastersAGlyph) {
  std::ifstream in(PEXLOR_TEST_FONT, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string font_file{std::istreambuf_iterator<char>(in), {}};
  auto data = reinterpret_cast<const unsigned char*>(font_file.data());
  // A file with a single font has it at offset 0. The font info keeps pointing into these bytes,
  // so `font_file` has to outlive `font`.
  ASSERT_EQ(stbtt_GetFontOffsetForIndex(data, 0), 0);

  stbtt_fontinfo font;
  ASSERT_TRUE(stbtt_InitFont(&font, data, 0));
  EXPECT_NE(stbtt_FindGlyphIndex(&font, 'A'), 0);
  // Glyph 0 is the missing glyph, returned for a code point the font does not map.
  EXPECT_EQ(stbtt_FindGlyphIndex(&font, 0x10FFFF), 0);

  int width = 0, height = 0;
  // A horizontal scale of 0 means the same as the vertical one. The bitmap has one coverage byte
  // per pixel, in rows of `width`.
  unsigned char* bitmap =
      stbtt_GetCodepointBitmap(&font, 0, stbtt_ScaleForPixelHeight(&font, 40), 'H', &width, &height, nullptr, nullptr);
  ASSERT_NE(bitmap, nullptr);
  // An H: full-coverage stems on both sides, empty between them above the bar.
  EXPECT_GT(width, 15);
  EXPECT_GT(height, 20);
  // A fifth of the way down is above the bar. The stems are sampled one pixel in, since edge
  // pixels may be partly covered.
  const int top = height / 5;
  EXPECT_EQ(bitmap[top * width + 1], 255);
  EXPECT_EQ(bitmap[top * width + width - 2], 255);
  EXPECT_EQ(bitmap[top * width + width / 2], 0);
  EXPECT_EQ(bitmap[(height / 2) * width + width / 2], 255);
  stbtt_FreeBitmap(bitmap, nullptr);
}

TEST(StbTruetype, RefusesWhatIsNotAFont) {
  const unsigned char text[] = "not a font file, just text";
  EXPECT_EQ(stbtt_GetFontOffsetForIndex(text, 0), -1);
}

}  // namespace
}  // namespace stb_test
