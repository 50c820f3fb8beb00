#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/common/utf8.hpp"
#include "core/common/white_space.hpp"

namespace pexlor::core {
namespace text_test {
namespace {

using namespace std::string_view_literals;

TEST(Utf8, Validation) {
    struct Case { std::string_view text; bool valid; };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},                      // é
        {"\xE3\x80\x80", true},                  // U+3000
        {"\xF0\x9F\x8E\xAF", true},              // U+1F3AF, four bytes
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF
        {"\xC3", false},                         // cut short
        {"\xC0\xAF", false},                     // overlong '/'
        {"\xE0\x80\xAF", false},                 // overlong, three bytes
        {"\xED\xA0\x80", false},                 // surrogate U+D800
        {"\xF4\x90\x80\x80", false},             // above U+10FFFF
        {"\x80", false},                         // lone continuation
        {"a\xF0\x9F\x8E", false},                // four-byte form cut
        {"\xFF", false},
        // past and across the eight-byte steps over ASCII
        {"0123456789abcdef\xC3\xA9xyz", true},
        {"0123456789abcdef\xFF", false},
        {"0123456\xC3\xA9" "89abcdef", true},
        {"0123456\xC3" "89abcdef", false},
        {"01234567\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(std::string(c.text));
}

TEST(Utf8, CountsAndCutsByScalar) {
    const auto text = "a\xC3\xA9\xF0\x9F\x8E\xAF" "b"sv;  // a é 🎯 b
    EXPECT_EQ(count_scalars(text), 4u);
    EXPECT_EQ(first_scalars(text, 0), "");
    EXPECT_EQ(first_scalars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(first_scalars(text, 3), "a\xC3\xA9\xF0\x9F\x8E\xAF");
    EXPECT_EQ(first_scalars(text, 4), text);
    EXPECT_EQ(first_scalars(text, 100), text);
}

TEST(WhiteSpace, Membership) {
    for (const char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                             U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // Zero-width space and BOM look blank but are not White_Space.
    for (const char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', U'\u0008', U'\u001C', U'\u2060'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(WhiteSpace, Trimming) {
    struct Case { std::string_view in, out; };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" host ", "host"},
        {"\xC2\x85" "1.1.1.1\xC2\xA0", "1.1.1.1"},            // U+0085 and U+00A0
        {"\xE3\x80\x80name\xE3\x80\x80", "name"},             // U+3000
        {"a b", "a b"},                                       // inside stays
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                   // U+200B is not trimmed
        {"\t\r\n x \v\f", "x"},
        {"\xFF ", "\xFF"},                                    // bad bytes are kept
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << ::testing::PrintToString(std::string(c.in));
}

TEST(WhiteSpace, Contains) {
    EXPECT_FALSE(contains_white_space("1.1.1.1"));
    EXPECT_FALSE(contains_white_space(""));
    EXPECT_TRUE(contains_white_space("1.1 .1.1"));
    EXPECT_TRUE(contains_white_space("host\xE3\x80\x80"));
    EXPECT_TRUE(contains_white_space("\xC2\x85"));
    EXPECT_FALSE(contains_white_space("\xC2"));  // a cut sequence is not white space
}

TEST(WhiteSpace, RemovedAnywhereWithinALimit) {
    struct Case { std::string_view in; std::size_t limit; std::optional<std::string> out; };
    const Case cases[] = {
        {"", 0, ""},
        {" a b\r\n c\t", 3, "abc"},                                  // exactly the limit
        {" a b\r\n c\t", 2, std::nullopt},
        {"\xE3\x80\x80x\xC2\xA0y\xE2\x80\xA8", 2, "xy"},          // U+3000, U+00A0, U+2028
        {"\xE2\x80\x8B", 3, "\xE2\x80\x8B"},                         // U+200B stays
        {"a\xFF b\xC2", 4, "a\xFF" "b\xC2"},                          // bad bytes are kept and counted
        {"a\xFF b\xC2", 3, std::nullopt},
        {"  \n\n  ", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remove_white_space(c.in, c.limit), c.out) << ::testing::PrintToString(std::string(c.in)) << " limit " << c.limit;
}

}  // namespace
}  // namespace text_test
}  // namespace pexlor::core
