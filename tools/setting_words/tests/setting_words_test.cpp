// The committed word lists script must be what the store's tables give today.
#include "tools/setting_words/setting_words.hpp"

#include <string>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace setting_words_test {
namespace {

TEST(SettingWords, CommittedScriptIsUpToDateWithTheStore) {
    const auto committed = pexlor::testing::read_build_file(PEXLOR_SETTING_WORDS_FILE);
    ASSERT_TRUE(committed) << pexlor::testing::build_path(PEXLOR_SETTING_WORDS_FILE);
    EXPECT_TRUE(*committed == setting_words_script())
        << "run: cmake --build build/linux --target update_setting_words";
}

}  // namespace
}  // namespace setting_words_test
}  // namespace pexlor::tools
