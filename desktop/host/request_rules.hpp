#pragma once
// Who may talk to the settings-window host: only the page it launched. A
// one-use launch token reaches the browser in the launch URL and is traded
// for an HttpOnly cookie holding a secret of its own; the Host header must be
// our own address (DNS rebinding), and a command must come from our own
// origin with a JSON body.
#include <functional>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop {

inline constexpr std::string_view kLaunchPath = "/_pexlor/launch";
inline constexpr std::string_view kCookieName = "pexlor";

// A request line and its headers, in all, and how long after their first byte
// they must be complete (not renewed by each byte that trickles in).
inline constexpr std::size_t kHeaderBytesMax = 16u << 10;
inline constexpr std::chrono::seconds kHeaderDeadline{5};
// The largest body a valid command needs: profile_save of the biggest
// animation the importer makes (every frame's RGBA as Base64) with the biggest
// still picture, names at their caps escaped at worst, and room for the rest.
std::uint64_t command_body_max();
// A body's reading time grows with its length.
std::chrono::milliseconds body_deadline(std::uint64_t length);

struct HostAddress {
    unsigned port = 0;
    std::string cookie_secret;  // URL-safe text; never in a URL, a command line or a log

    std::string authority() const;  // "127.0.0.1:<port>"
    std::string origin() const;     // "http://127.0.0.1:<port>"
    std::string launch_url(std::string_view launch_token) const;
};

// Spends a launch token: true once for a valid one.
using RedeemLaunchToken = std::function<bool(std::string_view token)>;

// The parts of a request the rules look at; a header that was not sent is none.
struct RequestView {
    std::string_view method;
    std::string_view path;
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> cookie;
    std::optional<std::string_view> content_type;
    std::optional<std::string_view> launch_token;  // the launch URL's token parameter
    std::optional<std::uint64_t> content_length;   // none: not sent (or chunked)
};

enum class Verdict {
    allowed,
    launch,                 // answer 303 to /index.html and set the cookie
    forbidden,              // 403
    method_not_allowed,     // 405
    unsupported_media_type, // 415
    length_required,        // 411: a command's body must announce its length
    payload_too_large       // 413
};

// The checks in their order: method, Host, Origin, the launch token or the
// cookie, then for a command its Origin, type and length. Headers only: no
// body byte is read before a request is allowed.
// A launch token is redeemed (spent) only for a request that passed every
// check before it.
Verdict check_request(const RequestView& request, const HostAddress& address, const RedeemLaunchToken& redeem);

// Equal texts, in a time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

// The value of one cookie in a Cookie header; none when absent.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

// "pexlor=<secret>; HttpOnly; SameSite=Strict; Path=/"
std::string session_cookie(const HostAddress& address);

}  // namespace pexlor::desktop
