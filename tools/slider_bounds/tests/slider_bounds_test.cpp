// The committed fixture must be what the bounds table gives today.
#include "tools/slider_bounds/slider_bounds.hpp"

#include <gtest/gtest.h>

#include "tools/fixture_writer/committed_fixture.hpp"

namespace pexlor::tools {
namespace slider_bounds_test {
namespace {

TEST(SliderBounds, CommittedFixtureIsUpToDateWithTheTable) {
    EXPECT_TRUE(committed_fixture_is(PEXLOR_SLIDER_BOUNDS_FILE, slider_bounds_text(), "update_slider_bounds"));
}

}  // namespace
}  // namespace slider_bounds_test
}  // namespace pexlor::tools
