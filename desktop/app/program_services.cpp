#include "desktop/app/program_services.hpp"

#include "desktop/shell/magnifier_activation.hpp"

namespace pexlor::desktop {

void ProgramServices::set_magnifier_active(Shell& shell, bool active) {
    pexlor::desktop::set_magnifier_active(shell, active);
}

void ProgramServices::push_magnifier(Shell& shell) { pexlor::desktop::push_magnifier(shell); }

void ProgramServices::resolve_magnifier_source(Shell& shell) { pexlor::desktop::resolve_magnifier_source(shell); }

std::vector<CaptureWindow> ProgramServices::list_capture_sources() {
    std::vector<CaptureWindow> windows;
    if (!windows_) return windows;
    for (auto& source : overlay::list_capture_sources(*windows_))
        windows.push_back({std::move(source.title), source.hwnd});
    return windows;
}

}  // namespace pexlor::desktop
