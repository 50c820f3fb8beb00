#pragma once
// What the program plugs into the Shell's and start-up's ports today; the
// modules still to come override their own calls here.
#include "desktop/app/application.hpp"
#include "desktop/shell/shell_services.hpp"
#include "overlay/engine/capture_sources.hpp"

namespace pexlor::desktop {

// The bridge thread's OpenSettings goes through AppHandle::open_settings_window.
class ProgramServices final : public ShellServices {
public:
    // `windows` lists the capture sources; null lists none.
    explicit ProgramServices(std::shared_ptr<overlay::WindowFacts> windows = nullptr) : windows_(std::move(windows)) {}

    void set_magnifier_active(Shell& shell, bool active) override;
    void push_magnifier(Shell& shell) override;
    void resolve_magnifier_source(Shell& shell) override;
    std::vector<CaptureWindow> list_capture_sources() override;

private:
    std::shared_ptr<overlay::WindowFacts> windows_;
};

// The Windows program's services and platform (win32/program.cpp).
std::unique_ptr<StartupServices> make_program_startup();
std::unique_ptr<ApplicationPlatform> make_program_platform();

}  // namespace pexlor::desktop
