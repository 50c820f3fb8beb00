#include "desktop/app/browser_command.hpp"

namespace pexlor::desktop {
namespace {

// One argument as the Windows command-line parser reads it back: quoted, with
// backslashes before a quote (and at the end) doubled.
std::string quote_argument(std::string_view text) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted += '"';
}

}  // namespace

std::string browser_arguments(std::string_view launch_url, std::string_view user_data_dir) {
    return "--app=" + std::string(launch_url) + " --user-data-dir=" + quote_argument(user_data_dir) +
           " --window-size=1180,780";
}

std::string browser_profile_dir(std::string_view data_dir) {
    std::string dir(data_dir);
    if (!dir.empty() && !dir.ends_with('\\') && !dir.ends_with('/')) dir += '\\';
    return dir + "browser";
}

std::string command_line(std::string_view program, std::string_view arguments) {
    return quote_argument(program) + " " + std::string(arguments);
}

}  // namespace pexlor::desktop
