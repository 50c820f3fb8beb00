#pragma once
// The check of a fixture writer's suite: the committed file is, byte for
// byte, what the writer makes today.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/build_path.hpp"

namespace pexlor::tools {

// `file` is the PEXLOR_* path the build hands the suite; `target` rewrites it.
inline ::testing::AssertionResult committed_fixture_is(std::string_view file, const std::string& made,
                                                       std::string_view target) {
    const auto committed = pexlor::testing::read_build_file(file);
    if (!committed) return ::testing::AssertionFailure() << "cannot read " << pexlor::testing::build_path(file);
    if (*committed != made)
        return ::testing::AssertionFailure() << "stale; run: cmake --build build/linux --target " << target;
    return ::testing::AssertionSuccess();
}

}  // namespace pexlor::tools
