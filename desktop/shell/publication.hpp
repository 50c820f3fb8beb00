#pragma once
// Telling the settings window: state:changed with the whole state, notice
// with a message for the user.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

inline constexpr std::string_view kStateChangedEvent = "state:changed";
inline constexpr std::string_view kNoticeEvent = "notice";
inline constexpr std::string_view kStatusMetricsEvent = "status:metrics";

// Switch-feedback sounds, the status panel re-push, then state:changed with
// the snapshot (nothing emitted before `app` is set). Safe on several
// threads at once: the last emission carries the newest state.
void notify_state_changed(Shell& shell);

// The StateSnapshot (also the answer of state_get).
nlohmann::json state_snapshot(Shell& shell);
// The same snapshot as compact JSON text, byte for byte state_snapshot().dump(),
// written straight from the store. The first one starts filling the profile
// texts of state_snapshot_parts on a thread of its own.
std::string state_snapshot_text(Shell& shell);
// Waits until that thread, if it runs, has filled them.
void wait_for_profile_texts(Shell& shell);
// The same snapshot in pieces, each profile keyed by its id and revision.
StateParts state_snapshot_parts(Shell& shell);

// notice {"message": message}; nothing before `app` is set.
void emit_notice(Shell& shell, std::string_view message);

// Start-up: the four switches as they are now, the baseline that the first
// publication compares against.
void record_switch_baseline(Shell& shell);

}  // namespace pexlor::desktop
