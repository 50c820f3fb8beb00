// The committed defaults script must be what the settings record gives today.
#include "tools/settings_defaults/settings_defaults.hpp"

#include <string>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace settings_defaults_test {
namespace {

TEST(SettingsDefaults, CommittedScriptIsUpToDateWithTheRecord) {
    const auto committed = pexlor::testing::read_build_file(PEXLOR_SETTINGS_DEFAULTS_FILE);
    ASSERT_TRUE(committed) << pexlor::testing::build_path(PEXLOR_SETTINGS_DEFAULTS_FILE);
    EXPECT_TRUE(*committed == settings_defaults_script())
        << "run: cmake --build build/linux --target update_settings_defaults";
}

}  // namespace
}  // namespace settings_defaults_test
}  // namespace pexlor::tools
