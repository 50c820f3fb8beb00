// The committed fixture must be what the shapes draw today.
#include "tools/shape_fixtures/shape_fixtures.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace shape_fixtures_test {
namespace {

// A file that cannot be read is recorded as a failure and becomes empty text. Parsing that throws,
// and comparing it fails, so neither test passes by accident.
std::string committed_text() {
    const auto text = pexlor::testing::read_build_file(PEXLOR_SHAPE_FIXTURES_FILE);
    EXPECT_TRUE(text) << pexlor::testing::build_path(PEXLOR_SHAPE_FIXTURES_FILE);
    return text.value_or("");
}

TEST(ShapeFixtures, EveryCommittedEntryRendersTheSamePixels) {
    const auto entries = nlohmann::json::parse(committed_text());
    ASSERT_TRUE(entries.is_array());
    std::set<std::string> shapes;
    for (const auto& entry : entries) {
        // The inputs come from the file, not from the case list, so a mismatch below points to the
        // drawing or encoding. A missing key throws and fails the test.
        const ShapeFixture fixture{entry.at("shape").get<std::string>(),
                                   entry.at("width").get<std::uint32_t>(),
                                   entry.at("height").get<std::uint32_t>(),
                                   {entry.at("size").get<double>(), entry.at("thickness").get<double>(),
                                    entry.at("gap").get<double>()},
                                   entry.at("color").get<std::string>()};
        EXPECT_EQ(render_fixture(fixture), entry.at("pixels").get<std::string>()) << entry.at("shape") << " "
                                                                                   << fixture.width;
        shapes.insert(fixture.shape);
    }
    // The set merges the entries of one shape. Without this count an empty array would pass the
    // loop.
    EXPECT_EQ(shapes.size(), 10u);
}

// Comparing the whole text also catches added, dropped or reordered cases and changed formatting.
// EXPECT_TRUE keeps both long texts out of the failure message.
TEST(ShapeFixtures, FileIsUpToDateWithTheCases) {
    EXPECT_TRUE(committed_text() == shape_fixtures_text())
        << "run: cmake --build build/linux --target update_shape_fixtures";
}

}  // namespace
}  // namespace shape_fixtures_test
}  // namespace pexlor::tools
