#pragma once
// Profiles for the share code and crosshair file tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/store/record_id.hpp"
#include "core/store/records.hpp"
#include "core/tests/store_test_support.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core::testing {

inline std::vector<std::uint8_t> rgba(std::uint32_t width, std::uint32_t height, unsigned seed = 1) {
    return fixtures::pattern(width, height, 4, seed);
}

// A stored record as the library keeps it, with an id, times and a favourite
// mark that no share form carries.
inline Profile stored_profile(std::string name, std::uint32_t width, std::uint32_t height, std::string pixels,
                              std::optional<Animation> animation = std::nullopt) {
    Profile profile;
    profile.id = "old-id";
    profile.name = std::move(name);
    profile.width = width;
    profile.height = height;
    profile.pixels = std::move(pixels);
    profile.animation = std::move(animation);
    profile.favorite = true;
    profile.createdAt = 5;
    profile.updatedAt = 6;
    return profile;
}

inline Profile still_profile(std::string name, std::uint32_t width, std::uint32_t height, unsigned seed = 1) {
    return stored_profile(std::move(name), width, height, base64_encode(rgba(width, height, seed)));
}

// One frame per delay, each with pixels of its own; the still pixels are another picture.
inline Profile animated_profile(std::string name, std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint32_t>& delays) {
    Animation animation;
    for (std::size_t i = 0; i < delays.size(); ++i)
        animation.frames.push_back({base64_encode(rgba(width, height, 10 + static_cast<unsigned>(i))), delays[i]});
    return stored_profile(std::move(name), width, height, base64_encode(rgba(width, height, 99)), std::move(animation));
}

// An imported profile is a new record: id and times from fresh FixedPorts,
// not a favourite.
inline void expect_new_record(const Profile& imported) {
    FixedPorts fresh;
    EXPECT_EQ(imported.id, new_id(fresh.ports()));
    EXPECT_EQ(imported.createdAt, fresh.clock);
    EXPECT_EQ(imported.updatedAt, fresh.clock);
    EXPECT_FALSE(imported.favorite);
}

}  // namespace pexlor::core::testing
