#include "desktop/app/update_exit.hpp"

#include "desktop/shell/apo_control.hpp"
#include "desktop/shell/audio_engine.hpp"
#include "desktop/shell/exit_cleanup.hpp"
#include "desktop/shell/persistence.hpp"
#include "desktop/shell/pointer_sync.hpp"

namespace pexlor::desktop {

Shell* ProgramUpdateExit::shell() const {
    const auto* shell = shell_.get();
    return shell ? shell->get() : nullptr;
}

void ProgramUpdateExit::prepare() {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    // A window closed while the installer starts must not end the program
    // before it is known whether the installer runs.
    shell->installer_starting.store(true);
    shell->quitting.store(true);
    audio_view_was_active_.store(shell->audio_view_active.load());
    persist_store(*shell);
    shutdown(*shell);
}

void ProgramUpdateExit::resume() {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    // Cleared while quitting is still set: a Quit from now on goes through.
    shell->installer_starting.store(false);
    if (shell->quit_chosen.load()) {
        // Chosen while the installer was starting and held back then; its
        // shutdown has run, so only the exit is left.
        if (const auto* app = shell->app.get()) (*app)->request_exit(0);
        return;
    }
    shell->quitting.store(false);
    // The shutdown marked the radar page hidden; the page is still open.
    shell->audio_view_active.store(audio_view_was_active_.load());
    sync_cursor(*shell);
    apply_audio_config(*shell);
    sync_audio_capture(*shell);
}

void ProgramUpdateExit::exit(int code) {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    shell->installer_starting.store(false);
    if (const auto* app = shell->app.get()) (*app)->request_exit(code);
}

}  // namespace pexlor::desktop
