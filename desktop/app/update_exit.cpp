#include "desktop/app/update_exit.hpp"

#include "desktop/shell/persistence.hpp"
#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

Shell* ProgramUpdateExit::shell() const {
    const auto* shell = shell_.get();
    return shell ? shell->get() : nullptr;
}

void ProgramUpdateExit::prepare() {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    shell->quitting.store(true);
    persist_store(*shell);
    services_->shutdown(*shell);
}

void ProgramUpdateExit::resume() {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    shell->quitting.store(false);
    startup_.sync_cursor(*shell);
    startup_.apply_audio_config(*shell);
    startup_.sync_audio_capture(*shell);
}

void ProgramUpdateExit::exit(int code) {
    Shell* shell = this->shell();
    if (shell == nullptr) return;
    if (const auto* app = shell->app.get()) (*app)->request_exit(code);
}

}  // namespace pexlor::desktop
