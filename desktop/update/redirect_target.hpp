#pragma once
// Where a redirect leads: its Location resolved against the URL that
// answered, so the same address rule can be put to it.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop {

// 301, 302, 303, 307 and 308; each is followed with another GET.
bool is_redirect(int status);

// An absolute Location as it is; "//host/…", "/path", "?query" and a
// relative path taken against `base`. The fragment is dropped. None when
// `base` is no absolute URL or the Location is empty.
std::optional<std::string> redirect_target(std::string_view base, std::string_view location);

}  // namespace pexlor::desktop
