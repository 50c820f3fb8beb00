#include "desktop/app/run_events.hpp"

#include "desktop/shell/exit_cleanup.hpp"

namespace pexlor::desktop {

bool on_run_event(Shell* shell, RunEvent event) {
    switch (event) {
        case RunEvent::exit:
            if (shell != nullptr) shutdown(*shell);
            return true;
        case RunEvent::exit_requested:
            return shell == nullptr || (shell->quitting.load() && !shell->installer_starting.load());
    }
    return true;
}

}  // namespace pexlor::desktop
