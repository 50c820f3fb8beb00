#include "desktop/app/program_services.hpp"

#include "desktop/app/program_sounds.hpp"

namespace pexlor::desktop {

std::vector<CaptureWindow> ProgramServices::list_capture_sources() {
    std::vector<CaptureWindow> windows;
    if (!windows_) return windows;
    for (auto& source : overlay::list_capture_sources(*windows_))
        windows.push_back({std::move(source.title), source.hwnd});
    return windows;
}

BindSoundStarter& ProgramServices::bind_sounds() { return program_bind_sounds(); }

}  // namespace pexlor::desktop
