// The committed word lists script must be what the store's tables give today.
#include "tools/setting_words/setting_words.hpp"

#include <gtest/gtest.h>

#include "tools/fixture_writer/committed_fixture.hpp"

namespace pexlor::tools {
namespace setting_words_test {
namespace {

TEST(SettingWords, CommittedScriptIsUpToDateWithTheStore) {
    EXPECT_TRUE(committed_fixture_is(PEXLOR_SETTING_WORDS_FILE, setting_words_script(), "update_setting_words"));
}

}  // namespace
}  // namespace setting_words_test
}  // namespace pexlor::tools
