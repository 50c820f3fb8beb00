// The committed defaults script must be what the settings record gives today.
#include "tools/settings_defaults/settings_defaults.hpp"

#include <gtest/gtest.h>

#include "tools/fixture_writer/committed_fixture.hpp"

namespace pexlor::tools {
namespace settings_defaults_test {
namespace {

TEST(SettingsDefaults, CommittedScriptIsUpToDateWithTheRecord) {
    EXPECT_TRUE(committed_fixture_is(PEXLOR_SETTINGS_DEFAULTS_FILE, settings_defaults_script(), "update_settings_defaults"));
}

}  // namespace
}  // namespace settings_defaults_test
}  // namespace pexlor::tools
