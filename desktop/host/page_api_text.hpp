#pragma once
// The page API as the host serves it: the window's title and the program's
// event names written in where the script holds their placeholders.
#include <string>
#include <string_view>

namespace pexlor::desktop {

std::string served_page_api(std::string script, std::string_view title);

}  // namespace pexlor::desktop
