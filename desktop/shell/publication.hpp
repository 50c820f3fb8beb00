#pragma once
// Telling the settings window: state:changed with the whole state, notice
// with a message for the user.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/common/page_events.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Switch-feedback sounds, the status panel re-push, then state:changed with
// the snapshot (nothing emitted before `app` is set), which the handle makes
// when it sends it (AppHandle::publish_state). Safe on several threads at
// once: the last emission carries the newest state.
void notify_state_changed(Shell& shell);

// The StateSnapshot (also the answer of state_get).
nlohmann::json state_snapshot(Shell& shell);
// The same snapshot as compact JSON text, byte for byte state_snapshot().dump()
// but for its own snapshotNumber; unchanged profiles reuse their encoded text.
std::string state_snapshot_text(Shell& shell);
// The same snapshot in pieces, each profile keyed by its id and revision.
StateParts state_snapshot_parts(Shell& shell);
// Encodes the profile texts a snapshot will need, ahead of it: while a new
// window's browser starts, so its first state_get finds them made.
void prepare_profile_texts(Shell& shell);
// Lets the texts go: with no window open nothing reads them, and a large
// animation's text is as large as its record. The next window prepares them.
void release_profile_texts(Shell& shell);

// notice {"message": message}; nothing before `app` is set.
void emit_notice(Shell& shell, std::string_view message);

// Start-up: the four switches as they are now, the baseline that the first
// publication compares against.
void record_switch_baseline(Shell& shell);

}  // namespace pexlor::desktop
