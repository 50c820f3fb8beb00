/*
 * Sends a profile out as a file or a share code and takes one in from either. The exports work on
 * a copy taken by id and leave the store as it is. The imports parse the input first and pass only
 * a successful result to add_profile, which stores, activates and publishes it, so a bad file or
 * code changes nothing.
 */
#include "desktop/commands/share_commands.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/share/crosshair_file.hpp"
#include "core/share/share_code.hpp"
#include "core/store/library.hpp"
#include "core/store/platform_files.hpp"
#include "desktop/commands/answers.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/commands/library_commands.hpp"
#include "desktop/commands/picked_file.hpp"
#include "desktop/shell/shell.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

namespace {

// Returns a copy, so the store lock is released before a dialog opens or a profile is encoded; a
// pointer into the store would not be protected after that.
std::optional<core::Profile> copy_profile(Shell& shell, std::string_view id) {
    auto store = shell.store.lock();
    const core::Profile* found = core::find_profile(store->data, id);
    if (found == nullptr) return std::nullopt;
    return *found;
}

}  // namespace

std::string export_file_name(std::string_view profile_name) {
    std::string name(profile_name);
    // Works byte by byte, which leaves non-ASCII UTF-8 intact because its bytes never equal these
    // ASCII characters. "A/B: 1" becomes "A_B_ 1.pexlor".
    for (char& c : name)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return name + ".pexlor";
}

void handle_profile_export(CommandCall& call) {
    const auto profile = copy_profile(call.shell(), call.argument<std::string>(0));
    if (!profile) {
        call.resolve(error_answer("Crosshair not found."));
        return;
    }
    const auto path = call.services().file_dialogs().save_file(
        {"Share crosshair", export_file_name(profile->name), {{"Pexlor Crosshair", {"pexlor"}}}});
    // A cancelled dialog is answered with null, which the page can tell from an error answer.
    if (!path) {
        call.resolve(nullptr);
        return;
    }
    // Through a sibling and a rename: a failed write leaves the chosen file as it was.
    if (auto written = core::platform::replace_file_at(*path, core::export_crosshair_file(*profile)); !written) {
        call.resolve(error_answer(fmt::format("Could not save file: {}", written.error().message)));
        return;
    }
    call.resolve({{"success", true}, {"path", path_text(*path)}});
}

void handle_profile_import(CommandCall& call) {
    const auto picked = pick_and_read(call, {"Import a shared crosshair", {{"Pexlor Crosshair", {"pexlor", "json"}}}});
    // The call is already answered when nothing was picked or the read failed.
    if (!picked) return;
    const auto text = picked_text(picked->bytes, "Could not read file: the file is not valid UTF-8");
    if (!text) {
        call.resolve(error_answer(text.error()));
        return;
    }
    // The name and extension of the file play no part here; the text alone decides whether it is
    // accepted.
    auto profile = core::import_crosshair_file(*text);
    if (!profile) {
        call.resolve(error_answer(std::move(profile.error())));
        return;
    }
    call.resolve_text(add_profile(call.shell(), std::move(*profile)));
}

void handle_profile_export_code(CommandCall& call) {
    const auto profile = copy_profile(call.shell(), call.argument<std::string>(0));
    if (!profile) {
        call.resolve(error_answer("Crosshair not found."));
        return;
    }
    // Encoding can fail even for a stored profile, and its message is then the answer.
    auto code = core::export_share_code(*profile);
    if (!code) {
        call.resolve(error_answer(std::move(code.error())));
        return;
    }
    call.resolve({{"code", std::move(*code)}, {"name", profile->name}});
}

void handle_profile_import_code(CommandCall& call) {
    auto profile = core::import_share_code(call.argument<std::string>(0));
    if (!profile) {
        call.resolve(error_answer(std::move(profile.error())));
        return;
    }
    call.resolve_text(add_profile(call.shell(), std::move(*profile)));
}

}  // namespace pexlor::desktop
