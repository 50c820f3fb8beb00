/*
 * Chooses the window the magnifier captures and keeps it in the Shell's magnifier_target, which
 * push_magnifier reads for its command. The source setting is copied first, so the window searches
 * run without the store lock.
 */
#include "desktop/shell/magnifier_activation.hpp"

#include "desktop/shell/publication.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {

namespace {

std::optional<overlay::WindowHandle> find_by_title(Shell& shell, std::string_view title) {
    if (!shell.windows) return std::nullopt;
    const auto found = overlay::find_capture_source(*shell.windows, title);
    if (!found) return std::nullopt;
    return found->hwnd;
}

std::optional<overlay::WindowHandle> focused_candidate(Shell& shell) {
    if (!shell.windows) return std::nullopt;
    const overlay::WindowHandle focused = shell.windows->foreground_window();
    // Handle 0 means that no window has the focus.
    if (focused == 0 || !overlay::is_capture_candidate(*shell.windows, focused)) return std::nullopt;
    return focused;
}

}  // namespace

std::pair<std::string, std::string> magnifier_source_setting(Shell& shell) {
    auto store = shell.store.lock();
    const auto& settings = store->data.settings;
    return {settings.magnifierSourceId, settings.magnifierSourceName};
}

void resolve_magnifier_source(Shell& shell) {
    const auto [id, name] = magnifier_source_setting(shell);
    if (is_automatic_source(id)) return;
    // A title that matches no open window stores an empty target and so drops the earlier one.
    const auto found = find_by_title(shell, name);
    *shell.magnifier_target.lock() = found;
}

bool settle_magnifier_target(Shell& shell) {
    const auto [id, name] = magnifier_source_setting(shell);
    const bool automatic = is_automatic_source(id);
    const auto candidate = automatic ? focused_candidate(shell) : find_by_title(shell, name);
    bool settled = false;
    {
        auto target = shell.magnifier_target.lock();
        // The order matters: a fresh candidate wins, then the earlier target if its window still
        // exists, then a search by the saved name. With the automatic source and no usable focused
        // window, an earlier window that is still open therefore stays.
        if (candidate) {
            *target = candidate;
            settled = true;
        } else if (*target && **target != 0 && shell.windows && shell.windows->is_window(**target)) {
            settled = true;  // a live window stays even when its title changed
        } else if (auto again = find_by_title(shell, name)) {
            *target = again;
            // For the automatic source this was the first search by title; for a named one it
            // catches a window opened since the first.
            settled = true;
        } else {
            target->reset();
        }
    }
    if (!settled && !automatic) {
        shell_log()->warn("magnifier requested with no usable capture source");
        emit_notice(shell, "The selected capture window isn't open. Pick another window in Settings.");
        return false;
    }
    // Only the automatic source gets here unsettled, and push_magnifier keeps the lens enabled
    // without a target for it.
    if (!settled) emit_notice(shell, "Focus the window you want to magnify \u2014 the lens will pick it up.");
    return true;
}

}  // namespace pexlor::desktop
