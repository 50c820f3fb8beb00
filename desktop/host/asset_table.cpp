/*
 * Finds, decompresses and labels the embedded front-end files. A request path becomes a key that
 * the table holds, and that key gives the bytes, the content type and the page's script policy;
 * the page-API tag is inserted into the decompressed HTML. Nothing is cached: each lookup searches
 * the table and decompresses afresh.
 */
#include "desktop/host/asset_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>

namespace pexlor::desktop {
namespace {

// The result points into the table's own storage, so it lasts only as long as that does.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view key) {
    const auto found = std::ranges::find(table.assets, key, &EmbeddedAsset::key);
    return found == table.assets.end() ? nullptr : &*found;
}

// The inner cast matters: std::tolower is undefined for negative values other than EOF, and a
// plain char may be negative.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Where a tag named `name` opens, case-insensitively; npos when absent.
std::size_t find_tag(std::string_view html, std::string_view name) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const auto rest = html.substr(at + 1);
        // Later tags leave even less text, so once the name and one more character do not fit, no
        // match can follow.
        if (rest.size() <= name.size()) return std::string_view::npos;
        const bool same = std::ranges::equal(rest.substr(0, name.size()), name, {}, lower, lower);
        // The name must end here, so a search for head passes over a header tag.
        const char next = rest[name.size()];
        if (same && (next == '>' || std::isspace(static_cast<unsigned char>(next)))) return at;
    }
    return std::string_view::npos;
}

// Just past the '>' of the tag that opens at `at`.
std::size_t past_tag(std::string_view html, std::size_t at) {
    // A tag that is never closed runs to the end of the text.
    const auto end = html.find('>', at);
    return end == std::string_view::npos ? html.size() : end + 1;
}

}  // namespace

std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key) {
    const auto* asset = find_asset(table, key);
    if (asset == nullptr) return std::nullopt;
    std::string served(asset->served_size, '\0');
    // Goes in as the room available and comes back as the bytes written. Data that needs more room
    // fails to decompress, and data that gives less fails the comparison, so a returned string has
    // exactly served_size bytes.
    std::size_t decoded = served.size();
    const auto result = BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(served.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != served.size()) return std::nullopt;
    return served;
}

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view path) {
    std::string folder(path);
    if (!folder.ends_with('/')) folder += '/';
    // In order of preference: "/help" tries "/help", "/help.html", "/help/index.html" and then
    // "/index.html". An unknown path therefore gets the front page whenever the table has one.
    const std::array candidates{std::string(path), std::string(path) + ".html", folder + "index.html",
                                std::string("/index.html")};
    for (const auto& key : candidates) {
        if (find_asset(table, key) != nullptr) return key;
    }
    return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},      {".mp3", "audio/mpeg"},
        {".png", "image/png"},  {".ico", "image/x-icon"},   {".json", "application/json"},
    };
    for (const auto& [extension, type] : kTypes) {
        // The comparison is case-sensitive: a key ending in ".PNG" gets the fallback type.
        if (key.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::string content_security_policy(const AssetTable& table, std::string_view key) {
    std::string sources = "script-src 'self'";
    // Hashes are added as stored, so the table must hold them in the policy's own syntax, quotes
    // included.
    for (const auto hash : table.global_hashes) (sources += ' ') += hash;
    const auto page = std::ranges::find(table.page_hashes, key, &PageHashes::key);
    if (page != table.page_hashes.end()) {
        for (const auto hash : page->hashes) (sources += ' ') += hash;
    }
    std::string policy(kContentSecurityPolicy);
    const std::string_view plain = "script-src 'self'";
    // `plain` must occur word for word in kContentSecurityPolicy: if it did not, find would give
    // npos and replace would throw.
    policy.replace(policy.find(plain), plain.size(), sources);
    return policy;
}

std::string inject_page_api(std::string_view html) {
    static constexpr std::string_view kTag = R"(<script src="/_pexlor/page-api.js"></script>)";
    std::size_t at = 0;
    if (const auto head = find_tag(html, "head"); head != std::string_view::npos) {
        at = past_tag(html, head);
    } else if (const auto root = find_tag(html, "html"); root != std::string_view::npos) {
        at = past_tag(html, root);
    } else if (html.starts_with("<!") ) {
        // The tag goes after the doctype, which must stay first or the browser falls back to
        // quirks mode.
        at = past_tag(html, 0);
    }
    std::string page;
    page.reserve(html.size() + kTag.size());
    page.append(html.substr(0, at)).append(kTag).append(html.substr(at));
    return page;
}

}  // namespace pexlor::desktop
