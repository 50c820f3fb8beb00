#pragma once
// Keeps Equalizer APO's config folder in line with the audio settings and
// the Shell's cached ApoStatus up to date. Apply and removal run under
// audio_apply_lock; failures end up in apo_status's error and the log.
#include <expected>
#include <string>

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

// Writes pexlor.txt and the include block, or takes the block out while
// enhancement is off. Never fails towards the caller.
void apply_audio_config(Shell& shell);
// The cached status's config folder; changes neither apo_status nor pendingRestore.
std::expected<void, std::string> remove_audio_config(Shell& shell);
// detect_apo, stored and returned.
ApoStatus refresh_apo_status(Shell& shell);
void set_apo_error(Shell& shell, std::string message);
// Set or clear pendingRestore; the store is saved only when the flag changed.
void mark_pending_restore(Shell& shell);
void clear_pending_restore(Shell& shell);

}  // namespace pexlor::desktop
