#include "desktop/app/run_events.hpp"

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

bool on_run_event(Shell* shell, ShellServices& services, RunEvent event) {
    switch (event) {
        case RunEvent::exit:
            if (shell != nullptr) services.shutdown(*shell);
            return true;
        case RunEvent::exit_requested:
            return shell == nullptr || (shell->quitting.load() && !shell->installer_starting.load());
    }
    return true;
}

}  // namespace pexlor::desktop
