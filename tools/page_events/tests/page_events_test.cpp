// The committed event names script must be what the program's list gives today.
#include "tools/page_events/page_events.hpp"

#include <string>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace page_events_test {
namespace {

TEST(PageEvents, CommittedScriptIsUpToDateWithTheProgramsList) {
    const auto committed = pexlor::testing::read_build_file(PEXLOR_PAGE_EVENTS_FILE);
    ASSERT_TRUE(committed) << pexlor::testing::build_path(PEXLOR_PAGE_EVENTS_FILE);
    EXPECT_TRUE(*committed == page_events_script()) << "run: cmake --build build/linux --target update_page_events";
}

}  // namespace
}  // namespace page_events_test
}  // namespace pexlor::tools
