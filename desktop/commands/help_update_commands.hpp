#pragma once
// help_open_guide, help_open_discord, update_check and
// update_download_and_install: they need no Shell, only the application
// handle and the services.
#include <string_view>

namespace pexlor::desktop {

class CommandCall;

// The maker's guide page and the community invite link.
inline constexpr std::string_view kGuideUrl = "https://pexlor.app/guide";
inline constexpr std::string_view kCommunityInviteUrl = "https://discord.gg/pexlor";

void handle_help_open_guide(CommandCall& call);
void handle_help_open_discord(CommandCall& call);
// Both answer null at once; the flows report through events.
void handle_update_check(CommandCall& call);
void handle_update_download_and_install(CommandCall& call);

}  // namespace pexlor::desktop
