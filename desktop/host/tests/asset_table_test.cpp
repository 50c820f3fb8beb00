/*
 * Checks the table of compressed front-end files: lookup by exact key, the fallback from a request
 * path to a key, content types, the Content-Security-Policy with its script hashes, and the place
 * where the page API's script tag enters a page. Several tests read the fixture front end, others
 * build small tables of their own, and the last one compares the program's own table with the
 * sound clips it is meant to serve.
 */
#include "desktop/host/asset_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "desktop/host/tests/fixture_assets.hpp"
#include "desktop/sound/switch_clips.hpp"

namespace pexlor::desktop {
namespace asset_table_test {
namespace {

using fixture::read_fixture_file;

// SHA-256 of the LF forms, taken with sha256sum outside the program.
constexpr std::string_view kAppHash = "'sha256-nbYX1pU/OnMCBnPTe36eiU/DXk3KNZvYPLs1DW9ijtk='";
constexpr std::string_view kRasterHash = "'sha256-livlTITKrhmb3OmlSyhQMzNqHiqsMS49csY/C0IGAMU='";
// The hash of an inline script in help/index.html, expected in that page's policy and in no other
// one checked here.
constexpr std::string_view kInlineHash = "'sha256-UqLDfmCvJsc/HxyYTrEunHj/eJcqs6Dph5KZHCgcaWg='";

TEST(AssetTable, ServesEveryFileByteForByte) {
    const auto& table = fixture::frontend_assets();
    for (const auto* name : {"index.html", "app.js", "shared/raster.js", "help/index.html", "styles.css"}) {
        // The table's keys start with '/', the fixture reader's relative paths do not.
        const auto served = lookup_asset(table, std::string("/") + name);
        ASSERT_TRUE(served.has_value()) << name;
        EXPECT_EQ(*served, read_fixture_file(name)) << name;
    }
    // The CR LF script keeps its line endings when served.
    EXPECT_NE(lookup_asset(table, "/app.js")->find("\r\n"), std::string::npos);
    // lookup_asset knows exact keys only; falling back to /index.html is the work of
    // resolve_asset_key.
    EXPECT_FALSE(lookup_asset(table, "/missing.js").has_value());
    EXPECT_FALSE(lookup_asset(table, "app.js").has_value());
}

TEST(AssetTable, BytesThatDoNotDecompressAreNoAsset) {
    static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
    static const unsigned char empty_stream[] = {0x06};  // a valid, empty Brotli stream
    // Each entry is a key, its compressed bytes and the size they must decompress to. empty_stream
    // gives 0 bytes, so it is an asset at size 0 and none at size 10.
    static const EmbeddedAsset assets[] = {
        {"/bad.js", garbage, 10},
        {"/short.js", empty_stream, 10},
        {"/empty.js", empty_stream, 0},
    };
    const AssetTable table{assets, {}, {}};
    EXPECT_FALSE(lookup_asset(table, "/bad.js").has_value());
    EXPECT_FALSE(lookup_asset(table, "/short.js").has_value()) << "fewer bytes than the table says";
    // An empty file is found and has an empty text, which is not the same as no asset.
    EXPECT_EQ(lookup_asset(table, "/empty.js"), std::string());
}

TEST(AssetTable, PathsFallBackLikeTheShell) {
    const auto& table = fixture::frontend_assets();
    const struct {
        std::string_view path;
        std::string_view key;
    } cases[] = {
        {"/app.js", "/app.js"},   {"/", "/index.html"},          {"/help", "/help/index.html"},
        {"/help/", "/help/index.html"}, {"/index", "/index.html"}, {"/nothing/here.js", "/index.html"},
    };
    // The cases cover an exact key, the root, a directory with and without its last slash, a page
    // named without ".html", and a path with no match, which ends at /index.html.
    for (const auto& c : cases) EXPECT_EQ(resolve_asset_key(table, c.path), c.key) << c.path;

    // The last fallback has to be in the table as well: with no /index.html there is no key to
    // give.
    const AssetTable without_index{{}, {}, {}};
    EXPECT_FALSE(resolve_asset_key(without_index, "/").has_value());
}

TEST(AssetTable, ContentTypesFollowTheExtension) {
    const struct {
        std::string_view key, type;
    } cases[] = {
        {"/index.html", "text/html"}, {"/app.js", "text/javascript"}, {"/styles.css", "text/css"},
        {"/styles/home.css", "text/css"},
        {"/audio/on.mp3", "audio/mpeg"}, {"/blob", "application/octet-stream"}, {"/a.js.map", "application/octet-stream"},
    };
    // Only the last extension counts, so "/a.js.map" is not served as JavaScript; an unknown or
    // missing extension becomes application/octet-stream.
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

TEST(AssetTable, PolicyListsEveryScriptHashThenThePagesOwn) {
    const auto& table = fixture::frontend_assets();
    const std::string base =
        "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' ";
    // The whole policy is compared, so the order of the hashes and the single spaces between them
    // count too.
    EXPECT_EQ(content_security_policy(table, "/index.html"), base + std::string(kAppHash) + " " + std::string(kRasterHash));
    // The empty inline script is not hashed; the other one is, after the global list.
    EXPECT_EQ(content_security_policy(table, "/help/index.html"),
              base + std::string(kAppHash) + " " + std::string(kRasterHash) + " " + std::string(kInlineHash));
}

TEST(AssetTable, PageApiGoesFirstInTheHead) {
    constexpr std::string_view tag = R"(<script src="/_pexlor/page-api.js"></script>)";
    const struct {
        std::string_view html;
        std::string expected;
    } cases[] = {
        {"<!doctype html><html><head><script src=a.js></script></head></html>",
         "<!doctype html><html><head>" + std::string(tag) + "<script src=a.js></script></head></html>"},
        {"<HTML><HEAD lang=\"en\">x</HEAD>", "<HTML><HEAD lang=\"en\">" + std::string(tag) + "x</HEAD>"},
        {"<html><header>no head</header>", "<html>" + std::string(tag) + "<header>no head</header>"},
        {"<!doctype html><p>bare", "<!doctype html>" + std::string(tag) + "<p>bare"},
        {"plain", std::string(tag) + "plain"},
    };
    // The tag goes directly behind the opening head tag, whatever its case and attributes. Without
    // one it goes behind the html tag, then behind the doctype, then at the very start; "<header>"
    // must not pass for "<head>".
    for (const auto& c : cases) EXPECT_EQ(inject_page_api(c.html), c.expected) << c.html;
}


TEST(ProgramAssets, TheSwitchClipsAreServedAsAudioByteForByte) {
    const struct {
        std::string_view key;
        std::span<const std::uint8_t> clip;
    } clips[] = {{"/audio/on.mp3", sound::switch_on_clip()}, {"/audio/off.mp3", sound::switch_off_clip()}};
    for (const auto& clip : clips) {
        // Unqualified, this is the program's table and not fixture::frontend_assets().
        const auto served = lookup_asset(frontend_assets(), clip.key);
        ASSERT_TRUE(served) << clip.key;
        // as_bytes brings the string's char and the clip's uint8_t to one type; where char is
        // signed, bytes from 0x80 up would otherwise compare as unequal.
        EXPECT_TRUE(std::ranges::equal(std::as_bytes(std::span(*served)), std::as_bytes(clip.clip))) << clip.key;
        EXPECT_EQ(content_type_for(clip.key), "audio/mpeg");
    }
}

}  // namespace
}  // namespace asset_table_test
}  // namespace pexlor::desktop
