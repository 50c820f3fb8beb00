#include "desktop/shell/shell_services.hpp"

#include "desktop/shell/shell.hpp"

namespace pexlor::desktop {

ApoStatus ShellServices::refresh_apo_status(Shell& shell) {
    auto cached = shell.apo_status.lock_unless_broken();
    return cached ? **cached : ApoStatus{};
}

void ShellServices::set_apo_error(Shell& shell, const std::string& message) {
    if (auto cached = shell.apo_status.lock_unless_broken()) (*cached)->error = message;
}

}  // namespace pexlor::desktop
