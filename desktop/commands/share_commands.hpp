#pragma once
// Passing a crosshair on and taking one in: as a share code or as a
// crosshair file written or read through the native dialogs.
#include <string>
#include <string_view>

namespace pexlor::desktop {

class CommandCall;

void handle_profile_export(CommandCall& call);
void handle_profile_import(CommandCall& call);
void handle_profile_export_code(CommandCall& call);
void handle_profile_import_code(CommandCall& call);

// The profile's name with the nine characters Windows refuses in a file name
// made underscores, then ".pexlor"; nothing trimmed or shortened.
std::string export_file_name(std::string_view profile_name);

}  // namespace pexlor::desktop
