#pragma once
// Who may talk to the settings-window host: only the page it launched. A
// per-run token reaches the browser once in the launch URL and lives on in an
// HttpOnly cookie; the Host header must be our own address (DNS rebinding),
// and a command must come from our own origin with a JSON body.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop {

inline constexpr std::string_view kLaunchPath = "/_pexlor/launch";
inline constexpr std::string_view kCookieName = "pexlor";

struct HostAddress {
    unsigned port = 0;
    std::string token;  // URL-safe text; never logged

    std::string authority() const;  // "127.0.0.1:<port>"
    std::string origin() const;     // "http://127.0.0.1:<port>"
    std::string launch_url() const;
};

// The parts of a request the rules look at; a header that was not sent is none.
struct RequestView {
    std::string_view method;
    std::string_view path;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> cookie;
    std::optional<std::string_view> content_type;
    std::optional<std::string_view> launch_token;  // the launch URL's token parameter
};

enum class Verdict {
    allowed,
    launch,                 // answer 303 to /index.html and set the cookie
    forbidden,              // 403
    method_not_allowed,     // 405
    unsupported_media_type  // 415
};

Verdict check_request(const RequestView& request, const HostAddress& address);

// Equal texts, in a time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// The value of one cookie in a Cookie header; none when absent.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

// "pexlor=<token>; HttpOnly; SameSite=Strict; Path=/"
std::string session_cookie(const HostAddress& address);

}  // namespace pexlor::desktop
