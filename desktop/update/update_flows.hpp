#pragma once
// The two update flows and their events. They run on a task thread, take no
// lock of the system and talk to the settings window only through events.
#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/common/page_events.hpp"
#include "desktop/update/updater.hpp"

namespace pexlor::desktop {

class AppHandle;

// Obtains an updater built from the application configuration.
using ObtainUpdater = std::function<std::expected<Updater, std::string>()>;

// Check only: logs the answer and announces an offered update.
void check_for_update(AppHandle& app, const ObtainUpdater& obtain);

// Check, download, verify, install. `interactive` is read at each step, so a
// run that a user's request joins reports from then on.
void check_and_install_update(AppHandle& app, const std::atomic<bool>& interactive, const ObtainUpdater& obtain);

// {"status", "message"}: the message, or null.
void emit_update_status(AppHandle& app, std::string_view status, std::optional<std::string> message);
// {"version", "currentVersion", "body"}: body null without notes.
void emit_update_available(AppHandle& app, const AvailableUpdate& update);

}  // namespace pexlor::desktop
