#include "core/common/utf16.hpp"

#include <gtest/gtest.h>

namespace pexlor::core {
namespace utf16_test {
namespace {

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

}  // namespace
}  // namespace utf16_test
}  // namespace pexlor::core
