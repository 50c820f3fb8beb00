// The rules under the check: version order, the endpoint's placeholders,
// which addresses may be fetched, where a redirect leads, the announced size
// and the release description's platform lookup.
#include <gtest/gtest.h>

#include "desktop/update/redirect_target.hpp"
#include "desktop/update/release_description.hpp"
#include "desktop/update/semantic_version.hpp"
#include "desktop/update/updater.hpp"
#include "desktop/update/url_template.hpp"

namespace pexlor::desktop {
namespace release_rules_test {
namespace {

// The list must rise strictly: two equal neighbours would fail, since their indexes differ.
TEST(ReleaseVersion, PrecedenceInOrder) {
    // semver.org's own example chain, then numbers that compare as numbers.
    const char* ascending[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.1.7",            "1.1.10",        "1.2.0-0",          "1.2.0",
                               "2.0.0",            "10.0.0",        "18446744073709551615.0.0"};
    // Compares all 15 by 15 pairs, so each order is checked both ways round and each version
    // against itself.
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            const auto a = parse_release_version(ascending[i]);
            const auto b = parse_release_version(ascending[j]);
            ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[j];
            // The indexes give the expected order. "1.0.0-beta.2" is at 4 and "1.0.0-beta.11" at
            // 5, so the answer must be less, although as text "2" sorts after "11".
            EXPECT_EQ(compare_precedence(*a, *b), i <=> j) << ascending[i] << " vs " << ascending[j];
        }
    }
}

// The second pair has metadata on both sides behind a pre-release, so the part after the plus must
// be dropped there too and not just after a plain version.
TEST(ReleaseVersion, BuildMetadataIsIgnored) {
    const struct {
        const char* a;
        const char* b;
    } equal[] = {{"1.1.7+build.5", "1.1.7"}, {"1.1.7-rc.1+x", "1.1.7-rc.1+y"}};
    for (const auto& test : equal)
        EXPECT_EQ(compare_precedence(*parse_release_version(test.a), *parse_release_version(test.b)),
                  std::strong_ordering::equal)
            << test.a;
}

// The last text is 2^64, one above the largest number in the precedence list; it has to be refused
// and not wrap round to 0.
TEST(ReleaseVersion, TextsThatAreNotVersions) {
    for (const char* text : {"", "1", "1.1", "1.1.7.0", "01.1.7", "1.01.7", "1.1.07", "v1.1.7", "1.1.7-", "1.1.7-rc..1",
                             "1.1.7-01", "1.1.7+", "1.1.7-r_c", "1.1.7+a..b", "-1.1.7", "1.1.x", " 1.1.7",
                             "18446744073709551616.0.0"})
        EXPECT_FALSE(parse_release_version(text)) << '"' << text << '"';
    // Near misses that are valid: "0a" may start with a zero because it is not all digits, an
    // identifier may start with a hyphen, and build metadata such as "001" may have leading zeros.
    EXPECT_TRUE(parse_release_version("1.1.7-0a.-x+001"));
}

// Braces count both plain and percent-encoded, with the hex digits in either case, even mixed.
// Names are matched by exact case, so {{TARGET}} stays, as do unclosed or single braces. In
// {{{{arch}}}} the inner pair is replaced and the outer one stays.
TEST(Endpoint, Placeholders) {
    const struct {
        const char* endpoint;
        const char* url;
    } cases[] = {
        {"https://u.example/api/update/{{target}}/{{arch}}/{{current_version}}",
         "https://u.example/api/update/windows/x86_64/1.1.7"},
        {"https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7bcurrent_version%7d%7D",
         "https://u.example/windows/x86_64/1.1.7"},
        {"https://u.example/?t={{target}}&t={{target}}", "https://u.example/?t=windows&t=windows"},
        {"https://u.example/{{TARGET}}/{{arch}/{target}}/%7B%7Barch", "https://u.example/{{TARGET}}/{{arch}/{target}}/%7B%7Barch"},
        {"https://u.example/{{{{arch}}}}", "https://u.example/{{x86_64}}"},
        {"", ""},
    };
    // Only the current version is passed in; "windows" and "x86_64" come from fill_endpoint
    // itself.
    for (const auto& test : cases) EXPECT_EQ(fill_endpoint(test.endpoint, "1.1.7"), test.url) << test.endpoint;
}

TEST(Endpoint, WhatMayBeFetched) {
    const struct {
        const char* url;
        // The expected answer under PlainHttp::refused: true means that the address may be fetched
        // even then, which here holds for https with a host.
        bool refused_http;
        bool loopback_http;
    } cases[] = {
        {"https://updates.pexlor.app/x", true, true},
        {"HTTPS://updates.pexlor.app/x", true, true},
        {"https://", false, false},
        {"http://updates.pexlor.app/x", false, false},
        {"http://127.0.0.1/x", false, true},
        {"http://127.0.0.1:8080/x?y", false, true},
        {"http://127.0.0.1", false, true},
        {"http://[::1]:8080/x", false, true},
        {"http://127.0.0.1.example.com/x", false, false},
        {"http://127.0.0.1:80@evil.example/x", false, false},
        {"http://127.0.0.1:/x", false, false},
        {"http://127.0.0.2/x", false, false},
        {"ftp://127.0.0.1/x", false, false},
        {"file:///C:/x.exe", false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(fetch_allowed(test.url, PlainHttp::refused), test.refused_http) << test.url;
        EXPECT_EQ(fetch_allowed(test.url, PlainHttp::loopback_allowed), test.loopback_http) << test.url;
    }
}

// "0" is a known total of zero and differs from no total. A header that is not digits throughout,
// or is too large for 64 bits, counts as no announcement instead of being read in part.
TEST(Download, AnnouncedTotal) {
    const struct {
        std::optional<std::string> header;
        std::optional<std::uint64_t> total;
    } cases[] = {{"1234", 1234},      {"0", 0},      {std::nullopt, std::nullopt}, {"", std::nullopt},
                 {"12 ", std::nullopt}, {"-1", std::nullopt}, {"0x10", std::nullopt},  {"99999999999999999999", std::nullopt}};
    for (const auto& test : cases) EXPECT_EQ(content_length_of(test.header), test.total) << test.header.value_or("none");
}

TEST(Redirect, WhereALocationLeads) {
    // Has a folder, a file name, a query and a fragment, so the table shows which of them each
    // kind of location keeps. "setup-2.exe" replaces the file name and drops the query;
    // "?arch=arm" keeps the path and replaces the query.
    constexpr const char* base = "https://updates.test/dl/1.2.0/setup.exe?arch=x64#top";
    const struct {
        const char* location;
        // None when the location leads nowhere. The expected text shows that fragments are cut
        // off, the scheme's case is kept and "../" is joined on without being resolved.
        std::optional<std::string> target;
    } cases[] = {
        {"https://mirror.test/setup.exe", "https://mirror.test/setup.exe"},
        {"HTTP://127.0.0.1:8/x#frag", "HTTP://127.0.0.1:8/x"},
        {"//mirror.test/a", "https://mirror.test/a"},
        {"/other/setup.exe", "https://updates.test/other/setup.exe"},
        {"setup-2.exe", "https://updates.test/dl/1.2.0/setup-2.exe"},
        {"../setup.exe", "https://updates.test/dl/1.2.0/../setup.exe"},
        {"?arch=arm", "https://updates.test/dl/1.2.0/setup.exe?arch=arm"},
        {"  /spaced  ", "https://updates.test/spaced"},
        {"", std::nullopt},
        {"#only-a-fragment", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(redirect_target(base, test.location), test.target) << test.location;

    // A base without a path gets a slash before the new part, or the host would run into it as
    // "updates.testx".
    EXPECT_EQ(redirect_target("https://updates.test", "x"), "https://updates.test/x");
    // The base's own query must go before the slash and the new query are added.
    EXPECT_EQ(redirect_target("https://updates.test?q", "?r"), "https://updates.test/?r");
    EXPECT_EQ(redirect_target("not a url", "/x"), std::nullopt);
    for (const int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_redirect(status)) << status;
    // Being in the 300s is not enough; these statuses end the request like any other that is not a
    // success.
    for (const int status : {300, 304, 305, 306, 200}) EXPECT_FALSE(is_redirect(status)) << status;
}

// The lookup goes from the narrow key to the wide one: "windows-x86_64-nsis", then
// "windows-x86_64". The top-level package counts only without a platforms object: the row with
// just a Mac entry is refused although it has a top-level url.
TEST(ReleaseDescription, PlatformLookup) {
    const struct {
        const char* name;
        const char* json;
        const char* url;  // null: the description is refused
    } cases[] = {
        {"top-level package", R"({"version":"1.2.0","url":"https://p/top","signature":"s"})", "https://p/top"},
        {"installer kind first",
         R"({"version":"1.2.0","url":"https://p/top","signature":"s","platforms":{"windows-x86_64":{"url":"https://p/plain","signature":"s"},"windows-x86_64-nsis":{"url":"https://p/nsis","signature":"s"}}})",
         "https://p/nsis"},
        {"target and architecture alone",
         R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://p/plain","signature":"s"},"linux-x86_64":{"url":"https://p/linux","signature":"s"}}})",
         "https://p/plain"},
        {"platforms without ours",
         R"({"version":"1.2.0","url":"https://p/top","signature":"s","platforms":{"darwin-aarch64":{"url":"https://p/mac","signature":"s"}}})",
         nullptr},
        {"no signature", R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://p/plain"}}})", nullptr},
        {"no url", R"({"version":"1.2.0","signature":"s"})", nullptr},
        {"no version", R"({"url":"https://p/top","signature":"s"})", nullptr},
        {"a version that is not one", R"({"version":"1.2","url":"https://p/top","signature":"s"})", nullptr},
        {"not JSON", R"({"version":)", nullptr},
        {"not an object", R"(["1.2.0"])", nullptr},
    };
    for (const auto& test : cases) {
        const auto update = read_release_description(test.json, "1.1.7");
        // A refused description has no value to look at, so the checks below are skipped.
        if (!test.url) {
            EXPECT_FALSE(update) << test.name;
            continue;
        }
        ASSERT_TRUE(update) << test.name << ": " << update.error();
        EXPECT_EQ(update->url, test.url) << test.name;
        // This is the version passed in by the caller; the description does not contain it.
        EXPECT_EQ(update->current_version, "1.1.7");
    }
}

TEST(ReleaseDescription, NotesAndDate) {
    const auto with = read_release_description(
        R"({"version":"1.2.0","notes":"Fixes","pub_date":"2026-12-01T00:00:00Z","url":"https://p","signature":"s"})",
        "1.1.7");
    ASSERT_TRUE(with);
    EXPECT_EQ(with->notes, "Fixes");
    EXPECT_EQ(with->pub_date, "2026-12-01T00:00:00Z");
    // raw keeps the parsed description beside the fields read from it.
    EXPECT_EQ(with->raw["notes"], "Fixes");
    const auto without = read_release_description(R"({"version":"1.2.0","url":"https://p","signature":"s"})", "1.1.7");
    ASSERT_TRUE(without);
    // Missing notes stay none and do not become an empty text, so later steps can tell the two
    // apart.
    EXPECT_EQ(without->notes, std::nullopt);
}

}  // namespace
}  // namespace release_rules_test
}  // namespace pexlor::desktop
