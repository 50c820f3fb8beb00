#include "desktop/app/run_events.hpp"

#include "desktop/shell/exit_cleanup.hpp"

namespace pexlor::desktop {

bool on_run_event(Shell* shell, RunEvent event) {
    switch (event) {
        case RunEvent::exit:
            if (shell != nullptr) shutdown(*shell);
            return true;
        case RunEvent::exit_requested:
            // A Quit chosen just as a failed installer start cleared quitting still goes through.
            if (shell == nullptr) return true;
            return (shell->quitting.load() || shell->quit_chosen.load()) && !shell->installer_starting.load();
    }
    return true;
}

}  // namespace pexlor::desktop
