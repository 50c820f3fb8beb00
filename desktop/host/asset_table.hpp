#pragma once
// The embedded front end: every file of frontend/ Brotli-compressed under its
// key, with the script hashes that the content security policy lists. The
// table itself is generated at build time (tools/embed_frontend).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pexlor::desktop {

struct EmbeddedAsset {
    std::string_view key;  // "/shared/raster.js"
    std::span<const unsigned char> brotli;
    std::size_t served_size = 0;
};

// The hashes of one HTML page's own inline scripts.
struct PageHashes {
    std::string_view key;
    std::span<const std::string_view> hashes;
};

struct AssetTable {
    std::span<const EmbeddedAsset> assets;
    std::span<const std::string_view> global_hashes;  // one per script file
    std::span<const PageHashes> page_hashes;
};

// The policy every page is served under; hashes go after 'self' in script-src.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self'";

// The program's table and the page-API script (generated).
const AssetTable& frontend_assets();
std::string_view page_api_script();
std::string_view favicon_bytes();  // the application icon, as an .ico file

// The decompressed bytes of a key; none when absent or when they do not decompress.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key);

// The key a request path is served from: the path itself, then with ".html",
// then its folder's index.html, then /index.html; none when none exists.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view path);

// The content type of a key's extension.
std::string_view content_type_for(std::string_view key);

// The Content-Security-Policy of an HTML key: the global hashes, then the page's own.
std::string content_security_policy(const AssetTable& table, std::string_view key);

// The page-API script tag put first in a page's head, before any page script.
std::string inject_page_api(std::string_view html);

}  // namespace pexlor::desktop
