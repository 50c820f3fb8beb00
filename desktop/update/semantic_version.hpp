#pragma once
// Semantic versions (2.0) and their precedence: the updater offers a release
// only when it is newer than the running version.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexlor::desktop {

struct ReleaseVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    // Dot-separated pre-release identifiers; build metadata is read and dropped.
    std::vector<std::string> prerelease;
};

// None unless the text is a whole semantic version (no leading zeros, no
// empty identifier, only [0-9A-Za-z-] in identifiers).
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// Precedence: numbers, then a pre-release below the release, then the
// identifiers one by one (numeric below alphanumeric, fewer below more).
std::strong_ordering compare_precedence(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace pexlor::desktop
