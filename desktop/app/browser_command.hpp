#pragma once
// How the settings window's browser is started: Edge as an app window with a
// profile of our own, or the program a developer names in PEXLOR_BROWSER,
// which gets the same arguments.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::desktop {

inline constexpr std::string_view kBrowserVariable = "PEXLOR_BROWSER";

// --app=<url> --user-data-dir="<dir>" --window-size=1180,780
std::string browser_arguments(std::string_view launch_url, std::string_view user_data_dir);

// "<data folder>\browser".
std::string browser_profile_dir(std::string_view data_dir);

// A command line of one program and its arguments, the program quoted.
std::string command_line(std::string_view program, std::string_view arguments);

}  // namespace pexlor::desktop
