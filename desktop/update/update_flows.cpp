/*
 * Drives an Updater through its steps and turns each outcome into a page event or a log line. Both
 * flows obtain a fresh updater, then check. The first stops after announcing an offer, while the
 * second goes on to download and install. A failure ends the flow at once and is not thrown or
 * returned to the caller.
 */
#include "desktop/update/update_flows.hpp"

#include <fmt/format.h>

#include "desktop/shell/shell_ports.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {
namespace {

auto update_log() { return log::logger("pexlor_desktop::update"); }

}  // namespace

// The message key is sent even when there is no text, as an explicit null, so the page finds the
// same two keys each time.
void emit_update_status(AppHandle& app, std::string_view status, std::optional<std::string> message) {
    app.emit(kUpdateStatusEvent, {{"status", status}, {"message", message ? nlohmann::json(*message) : nullptr}});
}

void emit_update_available(AppHandle& app, const AvailableUpdate& update) {
    app.emit(kUpdateAvailableEvent, {{"version", update.version},
                                     {"currentVersion", update.current_version},
                                     {"body", update.notes ? nlohmann::json(*update.notes) : nullptr}});
}

// Failures here reach only the log, since this flow has no user waiting for an answer.
void check_for_update(AppHandle& app, const ObtainUpdater& obtain) {
    auto updater = obtain();
    if (!updater) {
        update_log()->warn("updater unavailable: {}", updater.error());
        return;
    }
    auto checked = updater->check();
    if (!checked) {
        update_log()->debug("update check failed: {}", checked.error());
        return;
    }
    // The outer level was the error; this inner one is empty when the check worked but offered
    // nothing newer.
    if (!*checked) {
        update_log()->debug("no update available");
        return;
    }
    update_log()->info("update available: {}", (*checked)->version);
    emit_update_available(app, **checked);
}

// `interactive` is loaded anew at each report instead of being copied once, because another thread
// may raise it while the check is under way.
void check_and_install_update(AppHandle& app, const std::atomic<bool>& interactive, const ObtainUpdater& obtain) {
    auto updater = obtain();
    if (!updater) {
        update_log()->warn("updater unavailable: {}", updater.error());
        // The warning above is logged in either case, unlike the later outcomes, which go to the
        // page or to the log but not both.
        if (interactive.load()) emit_update_status(app, "error", fmt::format("updater unavailable: {}", updater.error()));
        return;
    }
    auto checked = updater->check();
    if (!checked) {
        if (interactive.load())
            emit_update_status(app, "error", fmt::format("update check failed: {}", checked.error()));
        else
            update_log()->debug("update check failed: {}", checked.error());
        return;
    }
    if (!*checked) {
        if (interactive.load())
            emit_update_status(app, "up_to_date", std::nullopt);
        else
            update_log()->debug("no update available");
        return;
    }
    // Refers into `checked`, which must therefore stay alive and unmoved until the download ends.
    const AvailableUpdate& update = **checked;
    update_log()->info("update available: {}", update.version);
    emit_update_available(app, update);
    // From here on events are sent whether or not the run is interactive.
    emit_update_status(app, "downloading", std::nullopt);

    // Progress carries the length of each chunk, not a running sum, so the page must add them up.
    // "downloaded" is sent before the signature is checked, so an "error" may still follow it.
    auto package = updater->download(
        update,
        [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
            app.emit(kUpdateProgressEvent,
                     {{"chunkLength", chunk_length},
                      {"contentLength", content_length ? nlohmann::json(*content_length) : nullptr}});
        },
        [&] { app.emit(kUpdateStatusEvent, {{"status", "downloaded"}}); });
    // Joins download and install failures into one result, so that both are reported by the single
    // line below.
    std::expected<void, std::string> installed;
    if (package)
        installed = updater->install(*package);
    else
        installed = std::unexpected(package.error());
    if (!installed) emit_update_status(app, "error", fmt::format("update failed: {}", installed.error()));
}

}  // namespace pexlor::desktop
