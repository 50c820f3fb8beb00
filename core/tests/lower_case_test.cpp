#include "core/common/lower_case.hpp"

#include <gtest/gtest.h>

namespace pexlor::core {
namespace lower_case_test {
namespace {

struct LowerCase {
    const char* input;
    const char* expected;
};

TEST(LowerCaseFull, MapsByUnicodeNotByLocale) {
    const LowerCase cases[] = {
        {"Game", "game"},
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},        // U+0130: two scalars
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},  // Greek, no final-sigma rule
        {"\xC3\x9F", "\xC3\x9F"},                       // already lower, SpecialCasing's own entry
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},       // Cyrillic
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},       // U+10400 Deseret, beyond the BMP
        {"a\xFF" "B", "a\xFF" "b"},                     // a stray byte is kept
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace lower_case_test
}  // namespace pexlor::core
