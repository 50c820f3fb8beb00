/*
 * Resolves a Location by testing its forms from the most complete to the least: a scheme, a
 * leading "//", a leading "/", a leading "?", then a relative path. The order matters, since
 * "//host" also begins with "/". Each form borrows from the base just what the Location lacks.
 */
#include "desktop/update/redirect_target.hpp"

namespace pexlor::desktop {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of "scheme:" at the start of `text`; 0 when it has none.
std::size_t scheme_length(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i + 1;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::optional<std::string> redirect_target(std::string_view base, std::string_view location) {
    // Cutting the fragment before the empty test makes a bare "#top" yield no target.
    location = without_fragment(trimmed(location));
    base = without_fragment(base);
    const std::size_t scheme = scheme_length(base);
    if (location.empty() || scheme == 0 || base.substr(scheme, 2) != "//") return std::nullopt;
    if (scheme_length(location) != 0) return std::string(location);
    if (location.starts_with("//")) return std::string(base.substr(0, scheme)) + std::string(location);

    const std::size_t authority_end = std::min(base.find_first_of("/?", scheme + 2), base.size());
    const std::string_view origin = base.substr(0, authority_end);
    if (location.front() == '/') return std::string(origin) + std::string(location);
    // With no '?' the count is huge and substr clamps it to the end.
    const std::string_view path = base.substr(authority_end, base.find('?', authority_end) - authority_end);
    if (location.front() == '?') return std::string(origin) + std::string(path.empty() ? "/" : path) + std::string(location);
    // Path "/a/b" gives folder "/a/", so "c" replaces "b"; an empty path gives "/".
    const std::size_t last_slash = path.rfind('/');
    const std::string_view folder = last_slash == std::string_view::npos ? "/" : path.substr(0, last_slash + 1);
    return std::string(origin) + std::string(folder) + std::string(location);
}

}  // namespace pexlor::desktop
