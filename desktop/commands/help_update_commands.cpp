/*
 * Opens two fixed links in the browser and starts the update flows. The link handlers share
 * open_link, which answers null or rejects with the opener's message. The update handlers only
 * pass the application handle on to the updates service.
 */
#include "desktop/commands/help_update_commands.hpp"

#include <string>

#include "desktop/commands/dispatcher.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {
namespace {

void open_link(CommandCall& call, std::string_view url) {
    const auto opened = call.services().links().open_url(std::string(url));
    if (opened) {
        call.resolve(nullptr);
        return;
    }
    // The one rejection that carries the command's own message.
    call.request.responder.reject({{"error", "could not open the browser: " + opened.error()}});
}

}  // namespace

void handle_help_open_guide(CommandCall& call) { open_link(call, kGuideUrl); }
void handle_help_open_discord(CommandCall& call) { open_link(call, kCommunityInviteUrl); }

void handle_update_check(CommandCall& call) {
    // Without an application handle nothing is requested, yet the answer is still null.
    if (call.request.app) call.services().updates().request_check(call.request.app);
    call.resolve(nullptr);
}

void handle_update_download_and_install(CommandCall& call) {
    if (call.request.app) call.services().updates().request_install(call.request.app, true);
    call.resolve(nullptr);
}

}  // namespace pexlor::desktop
