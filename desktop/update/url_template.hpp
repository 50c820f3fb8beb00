#pragma once
// The endpoint's placeholders, and which package and endpoint addresses the
// updater may fetch.
#include <string>
#include <string_view>

namespace pexlor::desktop {

// This build's update target and architecture, the same on every build of the code.
inline constexpr std::string_view kUpdateTarget = "windows";
inline constexpr std::string_view kUpdateArch = "x86_64";

// Fills {{target}}, {{arch}} and {{current_version}}, also written percent-encoded
// (%7B%7Btarget%7D%7D, hex digits in either case).
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version);

enum class PlainHttp { refused, loopback_allowed };

// https://, or with loopback_allowed http:// to 127.0.0.1 or [::1]. The host
// is compared whole, so http://127.0.0.1.example/ is refused.
bool fetch_allowed(std::string_view url, PlainHttp plain_http);

}  // namespace pexlor::desktop
