/*
 * Splits version text into three numbers and a list of pre-release identifiers, and orders two
 * such results. Parsing cuts from the right end inward, build metadata, then pre-release, then the
 * core, and refuses the whole at the first bad part. Comparison relies on what parsing ensured:
 * numeric identifiers carry no leading zeros.
 */
#include "desktop/update/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace pexlor::desktop {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

std::optional<std::uint64_t> numeric_part(std::string_view text) {
    // "0" passes, "01" does not.
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a value past 64 bits, such as 18446744073709551616, as an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    // An empty piece is kept: "1..2" gives three parts and empty text gives one, so the callers'
    // checks see and refuse it.
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
    // Cut first, because build metadata may itself hold '-': in "1.0.0+a-b" the dash starts no
    // pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto part : split_dots(text.substr(plus + 1)))
            if (!is_identifier(part)) return std::nullopt;
        text = text.substr(0, plus);
    }
    std::string_view prerelease;
    bool has_prerelease = false;
    // The first dash ends the core, so "1.0.0-rc-1" has the single identifier "rc-1".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        prerelease = text.substr(dash + 1);
        // Kept apart from the text so that "1.0.0-" is refused for its empty identifier rather
        // than read as a release.
        has_prerelease = true;
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    ReleaseVersion version;
    std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = numeric_part(core[i]);
        if (!value) return std::nullopt;
        *numbers[i] = *value;
    }
    if (has_prerelease) {
        for (auto part : split_dots(prerelease)) {
            if (!is_identifier(part)) return std::nullopt;
            if (is_digits(part) && !numeric_part(part)) return std::nullopt;  // leading zero
            version.prerelease.emplace_back(part);
        }
    }
    return version;
}

std::strong_ordering compare_precedence(const ReleaseVersion& a, const ReleaseVersion& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    // A release ranks above any of its pre-releases.
    if (a.prerelease.empty() || b.prerelease.empty()) return a.prerelease.empty() <=> b.prerelease.empty();
    const auto count = std::min(a.prerelease.size(), b.prerelease.size());
    // For "rc.9" against "rc.10" the first pair is equal, then lengths 1 and 2 put 9 lower.
    for (std::size_t i = 0; i < count; ++i) {
        const auto& x = a.prerelease[i];
        const auto& y = b.prerelease[i];
        const bool x_number = is_digits(x), y_number = is_digits(y);
        if (x_number && y_number) {
            // No leading zeros, so the longer one is the larger; the same length compares as text.
            if (auto order = x.size() <=> y.size(); order != 0) return order;
        } else if (x_number != y_number) {
            return x_number ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        // Reached by two numbers of equal length or two texts; character codes decide, so "RC"
        // comes before "rc".
        if (auto order = x.compare(y) <=> 0; order != 0) return order;
    }
    // The shared identifiers are equal here: "rc" has 1 and "rc.1" has 2, so "rc" is lower.
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace pexlor::desktop
