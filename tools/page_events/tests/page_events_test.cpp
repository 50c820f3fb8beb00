// The committed event names script must be what the program's list gives today.
#include "tools/page_events/page_events_script.hpp"

#include <gtest/gtest.h>

#include "tools/fixture_writer/committed_fixture.hpp"

namespace pexlor::tools {
namespace page_events_test {
namespace {

TEST(PageEvents, CommittedScriptIsUpToDateWithTheProgramsList) {
    EXPECT_TRUE(committed_fixture_is(PEXLOR_PAGE_EVENTS_FILE, page_events_script(), "update_page_events"));
}

}  // namespace
}  // namespace page_events_test
}  // namespace pexlor::tools
