/*
 * Decides from a request's method, path and headers whether the host answers it, and computes how
 * large a command's body may be and how long it may take to arrive. check_request runs its checks
 * in a fixed order and returns at the first that fails. It compares Host and Origin with texts
 * built from one HostAddress, and the cookie's secret with the value cookie_value finds. The views
 * cookie_value returns point into the header text it was given, so that text must outlive them.
 */
#include "desktop/host/request_rules.hpp"

#include <cctype>
#include <fmt/format.h>

#include "core/gif/gif_decode.hpp"
#include "core/picture/fit_size.hpp"
#include "core/store/text_bounds.hpp"

namespace pexlor::desktop {
namespace {

// Strips spaces and tabs only, no line breaks; the result is a view into the same text and may be
// empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because std::tolower is undefined for a negative char other than
        // EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// "application/json" with any parameters ("; charset=utf-8").
bool is_json(std::string_view content_type) {
    // Without a ';' find gives npos and substr then takes the whole text, so a bare type follows
    // the same path.
    return same_word(trim(content_type.substr(0, content_type.find(';'))), "application/json");
}

// Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
constexpr std::uint64_t base64_size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

bool secret_matches(std::optional<std::string_view> given, const HostAddress& address) {
    // An empty secret matches nothing; without that test an empty cookie value would equal it.
    return given.has_value() && !address.cookie_secret.empty() && constant_time_equal(*given, address.cookie_secret);
}

}  // namespace

std::uint64_t command_body_max() {
    constexpr std::uint64_t kRgba = 4;
    constexpr std::uint64_t kFramesText = core::kMaxGifFrames * (base64_size(core::kMaxGifScreenArea * kRgba) + 64);
    constexpr std::uint64_t kStillText = base64_size(std::uint64_t{core::kMaxUnscaledSide} * core::kMaxUnscaledSide * kRgba);
    constexpr std::uint64_t kEscapedName = core::kNameBytesMax * 6;  // every byte as \u00XX
    constexpr std::uint64_t kRest = 256u << 10;
    return kFramesText + kStillText + 2 * kEscapedName + kRest;
}

std::chrono::milliseconds body_deadline(std::uint64_t length) {
    constexpr std::uint64_t kBytesPerSecond = 4u << 20;
    // Multiplied before it is divided, so that short bodies keep their milliseconds: 1 MiB gives
    // 1048576 * 1000 / 4194304 = 250 ms on top of the header deadline.
    return std::chrono::duration_cast<std::chrono::milliseconds>(kHeaderDeadline) +
           std::chrono::milliseconds(length * 1000 / kBytesPerSecond);
}

std::string HostAddress::authority() const { return fmt::format("127.0.0.1:{}", port); }
std::string HostAddress::origin() const { return "http://" + authority(); }
std::string HostAddress::launch_url(std::string_view launch_token) const {
    return fmt::format("{}{}?token={}", origin(), kLaunchPath, launch_token);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // No early exit: the differing bits of every pair are gathered, so the time does not tell
    // where the first difference stands.
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Walks the pairs between semicolons and returns the first whose name matches, case included. A
// piece without '=' is passed over, and only the first '=' divides a pair: "a=1; pexlor=x=y" gives
// "x=y".
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find(';');
        const auto pair = trim(header.substr(0, end));
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && trim(pair.substr(0, equals)) == name) {
            return trim(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string session_cookie(const HostAddress& address) {
    return fmt::format("{}={}; HttpOnly; SameSite=Strict; Path=/", kCookieName, address.cookie_secret);
}

Verdict check_request(const RequestView& request, const HostAddress& address, const RedeemLaunchToken& redeem) {
    const bool is_get = request.method == "GET";
    const bool is_post = request.method == "POST";
    if (!is_get && !is_post) return Verdict::method_not_allowed;
    // A page elsewhere reaching us through a name that resolves to loopback.
    if (!request.host || *request.host != address.authority()) return Verdict::forbidden;
    // Browsers send Origin on every cross-origin request: a foreign one is never ours.
    if (request.origin && *request.origin != address.origin()) return Verdict::forbidden;
    if (request.path == kLaunchPath) {
        // redeem stands last because calling it spends the token: a POST, a missing or empty token
        // or an empty callback ends the chain before it.
        const bool redeemed = is_get && request.launch_token && !request.launch_token->empty() && redeem &&
                              redeem(*request.launch_token);
        return redeemed ? Verdict::launch : Verdict::forbidden;
    }
    const auto cookie = request.cookie ? cookie_value(*request.cookie, kCookieName) : std::nullopt;
    if (!secret_matches(cookie, address)) return Verdict::forbidden;
    if (is_post) {
        // A GET may come without an Origin, a command may not; one that was given has already been
        // compared with ours above.
        if (!request.origin) return Verdict::forbidden;
        if (!request.content_type || !is_json(*request.content_type)) return Verdict::unsupported_media_type;
        if (!request.content_length) return Verdict::length_required;
        if (*request.content_length > command_body_max()) return Verdict::payload_too_large;
    }
    return Verdict::allowed;
}

}  // namespace pexlor::desktop
