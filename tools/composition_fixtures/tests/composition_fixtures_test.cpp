// The committed fixture must be what the overlay composes today.
#include "tools/composition_fixtures/composition_fixtures.hpp"

#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include "tests/support/build_path.hpp"

namespace pexlor::tools {
namespace composition_fixtures_test {
namespace {

// Uses EXPECT because ASSERT cannot return from a function with a result; an unreadable file is
// reported with its path and the caller carries on.
std::string committed_text() {
    const auto text = pexlor::testing::read_build_file(PEXLOR_COMPOSITION_FIXTURES_FILE);
    EXPECT_TRUE(text) << pexlor::testing::build_path(PEXLOR_COMPOSITION_FIXTURES_FILE);
    return text.value_or("");
}

// Takes pictures and looks from the file, not from the code that draws them, so it fails on a
// change in composing, not on a change in drawing alone.
TEST(CompositionFixtures, EveryCommittedCaseComposesTheSamePicture) {
    const auto fixture = nlohmann::json::parse(committed_text());
    std::map<std::string, CompositionPicture> pictures;
    for (const auto& entry : fixture.at("pictures")) {
        CompositionPicture picture = picture_from_json(entry);
        pictures[picture.name] = std::move(picture);
    }
    // Without this an empty list would pass, as the loop below would check nothing.
    ASSERT_FALSE(fixture.at("compositions").empty());
    for (const auto& entry : fixture.at("compositions")) {
        const auto picture = pictures.find(entry.at("picture").get<std::string>());
        ASSERT_NE(picture, pictures.end()) << entry.at("picture");
        const ComposedCrosshair composed = compose_before_scaling(picture->second, look_from_json(entry));
        const ComposedCrosshair committed = composed_from_json(entry);
        const std::string label = picture->first + " " + look_to_json(look_from_json(entry)).dump();
        EXPECT_EQ(composed.width, committed.width) << label;
        EXPECT_EQ(composed.height, committed.height) << label;
        EXPECT_EQ(composed.aim_x, committed.aim_x) << label;
        EXPECT_EQ(composed.aim_y, committed.aim_y) << label;
        // Compared inside EXPECT_TRUE so that a failure does not print two long Base64 strings.
        EXPECT_TRUE(composed.pixels == committed.pixels) << label << ": the pixels differ";
        EXPECT_EQ(composed.cropped, committed.cropped) << label;
    }
}

// Also catches what the test above cannot: added or removed cases, changed drawing and a changed
// text layout.
TEST(CompositionFixtures, FileIsUpToDateWithTheCases) {
    EXPECT_TRUE(committed_text() == composition_fixtures_text())
        << "run: cmake --build build/linux --target update_composition_fixtures";
}

}  // namespace
}  // namespace composition_fixtures_test
}  // namespace pexlor::tools
