// The committed fixture must be what the bounds table gives today.
#include "tools/slider_bounds/slider_bounds.hpp"

#include <string>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace slider_bounds_test {
namespace {

TEST(SliderBounds, CommittedFixtureIsUpToDateWithTheTable) {
    const auto committed = pexlor::testing::read_build_file(PEXLOR_SLIDER_BOUNDS_FILE);
    ASSERT_TRUE(committed) << pexlor::testing::build_path(PEXLOR_SLIDER_BOUNDS_FILE);
    EXPECT_TRUE(*committed == slider_bounds_text())
        << "run: cmake --build build/linux --target update_slider_bounds";
}

}  // namespace
}  // namespace slider_bounds_test
}  // namespace pexlor::tools
