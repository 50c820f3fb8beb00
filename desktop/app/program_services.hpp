#pragma once
// What the program plugs into the Shell's and start-up's ports today; the
// modules still to come override their own calls here.
#include "desktop/app/application.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/shell_services.hpp"

namespace pexlor::desktop {

// The bridge thread's OpenSettings goes through AppHandle::open_settings_window.
class ProgramServices final : public ShellServices {
public:
    void apply_cursor(Shell& shell, bool force) override { desktop::apply_cursor(shell, force); }
    std::expected<bool, std::string> restore_cursor(Shell& shell) override { return desktop::restore_cursor(shell); }
    // The pointer's step of the exit clean-up; the audio steps join it here.
    void shutdown(Shell& shell) override { restore_cursor_on_exit(shell); }
};

// The Windows program's services and platform (win32/program.cpp).
std::unique_ptr<StartupServices> make_program_startup();
std::unique_ptr<ApplicationPlatform> make_program_platform();

}  // namespace pexlor::desktop
