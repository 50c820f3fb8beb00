/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions. The lossy and the strict
 * conversion to UTF-8 differ only on unpaired surrogates: the first puts U+FFFD in their place,
 * the second gives no result. Going back, malformed UTF-8 is replaced rather than refused. The
 * last test chains the strict conversion after the one to UTF-16, so valid text must survive both.
 */
#include "core/common/utf16.hpp"

#include <gtest/gtest.h>

namespace pexlor::core {
namespace utf16_test {
namespace {

// 0xD83D, 0xDE00 joins as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. A lone
// surrogate costs only itself: the letter beside it is kept.
TEST(Utf16ToUtf8Lossy, PairsJoinAndLoneSurrogatesAreReplaced) {
    const struct {
        std::u16string input;
        const char* expected;
    } cases[] = {
        {u"Game", "Game"},
        {u"\u00e9\u4e2d", "\xC3\xA9\xE4\xB8\xAD"},
        {std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {std::u16string{u'a', 0xD83D, u'b'}, "a\xEF\xBF\xBD" "b"},  // high without low
        {std::u16string{0xDE00, u'c'}, "\xEF\xBF\xBD" "c"},         // low alone
        {std::u16string{u'x', 0xD83D}, "x\xEF\xBF\xBD"},            // high at the end
    };
    for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8_lossy(c.input), c.expected);
}

TEST(Utf16ToUtf8, RefusesUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8(u"C:\\Users\\\u00e9\U0001F600"), "C:\\Users\\\xc3\xa9\xf0\x9f\x98\x80");
    // Empty input is a success holding empty text, distinct from the refusals below.
    EXPECT_EQ(utf16_to_utf8(u""), "");
    EXPECT_FALSE(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}));
    EXPECT_FALSE(utf16_to_utf8(std::u16string{0xDC00}));
    EXPECT_FALSE(utf16_to_utf8(std::u16string{u'x', 0xD83D}));
}

// 0xED allows only 0x80 to 0x9F next, so in ED A0 80 each byte fails alone and gives a U+FFFD of
// its own.
TEST(Utf8ToUtf16, ScalarsBecomeUnitsAndBadBytesAreReplaced) {
    const struct {
        std::string input;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"Game", u"Game"},
        {"\xC3\xA9\xE4\xB8\xAD", u"\u00e9\u4e2d"},
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},       // above U+FFFF: a surrogate pair
        {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},       // U+10FFFF
        {"a\xFF" "b", u"a\uFFFD" "b"},                               // a byte that starts nothing
        {"\xC3", u"\uFFFD"},                                         // cut short at the end
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                  // an encoded surrogate
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                              // an overlong form
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.input), c.expected) << c.input;
}

TEST(Utf8ToUtf16, RoundTripsThroughUtf8) {
    const std::string text = "Pexlor \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80";
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
}

}  // namespace
}  // namespace utf16_test
}  // namespace pexlor::core
