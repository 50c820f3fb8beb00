/*
 * Turns a configured endpoint into the address to fetch, and decides whether an address may be
 * fetched. fill_endpoint walks the text from left to right and asks placeholder_at at each
 * position whether a known name starts there. fetch_allowed is a separate test on the finished
 * text: filling does not call it, so a filled address has been through no check yet.
 */
#include "desktop/update/url_template.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace pexlor::desktop {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The casts keep bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The length of a placeholder `name` at the start of `text`, plain or percent-encoded; 0 when none.
std::size_t placeholder_at(std::string_view text, std::string_view name) {
    // Both ends must be of one form: {{arch}} gives 2 + 4 + 2 = 8 and %7B%7Barch%7D%7D gives 6 + 4
    // + 6 = 16, while {{arch%7D%7D stays text.
    for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"{{", "}}"},
                                      std::pair<std::string_view, std::string_view>{"%7B%7B", "%7D%7D"}}) {
        if (!starts_with_ignoring_case(text, open)) continue;
        const auto rest = text.substr(open.size());
        if (rest.substr(0, name.size()) != name) continue;
        if (starts_with_ignoring_case(rest.substr(name.size()), close)) return open.size() + name.size() + close.size();
    }
    return 0;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version) {
    const std::array<std::pair<std::string_view, std::string_view>, 3> values{{
        {"target", kUpdateTarget}, {"arch", kUpdateArch}, {"current_version", current_version}}};
    std::string url;
    url.reserve(endpoint.size());
    while (!endpoint.empty()) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            if (const auto length = placeholder_at(endpoint, name)) {
                // The value goes straight to the output, so braces inside it are not filled again.
                url += value;
                endpoint.remove_prefix(length);
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        url += endpoint.front();
        endpoint.remove_prefix(1);
    }
    return url;
}

bool fetch_allowed(std::string_view url, PlainHttp plain_http) {
    // The scheme alone is 8 characters; with nothing after it the address is refused.
    if (starts_with_ignoring_case(url, "https://")) return url.size() > 8;
    if (plain_http != PlainHttp::loopback_allowed || !starts_with_ignoring_case(url, "http://")) return false;
    // Without a closing / ? or # the count is npos - 7, still huge, and substr stops at the end.
    const auto authority = url.substr(7, url.find_first_of("/?#", 7) - 7);
    for (std::string_view host : {"127.0.0.1", "[::1]"}) {
        if (authority == host) return true;
        if (authority.size() > host.size() + 1 && authority.substr(0, host.size()) == host &&
            authority[host.size()] == ':')
            return authority.substr(host.size() + 1).find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
}

}  // namespace pexlor::desktop
