/*
 * Undoes at exit what the program changed on the machine and, on Quit, also records the choice and
 * saves the store. An audio config that cannot be removed is marked as a pending restore; a
 * successful removal clears that mark.
 */
#include "desktop/shell/exit_cleanup.hpp"

#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/shell_log.hpp"

namespace pexlor::desktop {

void shutdown(Shell& shell) {
    shell.audio_view_active.store(false);
    // An overlay thread that has already ended drops the send.
    shell.overlay.send(overlay::command::SetAudio{overlay::default_audio_overlay()});
    audio_engine_stop(shell.audio);
    restore_cursor_on_exit(shell);
    if (auto removed = remove_audio_config(shell); removed) {
        clear_pending_restore(shell);
    } else {
        shell_log()->warn("could not remove the audio config on exit: {}", removed.error());
        mark_pending_restore(shell);
    }
}

void leave_for_quit(Shell& shell) {
    shell.quit_chosen.store(true);
    shell.quitting.store(true);
    shutdown(shell);
    // Written at once, since the bridge runs no further pass that could serve a scheduled save.
    persist_store(shell);
}

}  // namespace pexlor::desktop
