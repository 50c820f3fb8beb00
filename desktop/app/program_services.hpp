#pragma once
// What the program plugs into the Shell's and start-up's ports: each call
// goes to the module that does the work.
#include <functional>
#include <memory>

#include "desktop/app/application.hpp"
#include "desktop/app/program_sounds.hpp"
#include "desktop/shell/exit_cleanup.hpp"
#include "desktop/shell/pointer_sync.hpp"
#include "desktop/shell/shell_services.hpp"
#include "desktop/update/update_runs.hpp"
#include "overlay/engine/capture_sources.hpp"

namespace pexlor::desktop {

// The native open and save dialogs (win32/file_dialogs.cpp).
std::unique_ptr<FileDialogs> make_native_file_dialogs();

// The bridge thread's OpenSettings goes through AppHandle::open_settings_window.
class ProgramServices final : public ShellServices {
public:
    // `windows` lists the capture sources; null lists none.
    explicit ProgramServices(std::shared_ptr<overlay::WindowFacts> windows = nullptr) : windows_(std::move(windows)) {}

    void set_magnifier_active(Shell& shell, bool active) override;
    void push_magnifier(Shell& shell) override;
    void resolve_magnifier_source(Shell& shell) override;
    std::vector<CaptureWindow> list_capture_sources() override;

    // Updates, one run at a time, and the help links' opener.
    std::shared_ptr<UpdateRuns> updates;
    std::function<std::expected<void, std::string>(const std::string&)> opener;

    void check_for_update(std::shared_ptr<AppHandle> app) override {
        if (updates) updates->request_check(std::move(app));
    }
    void check_and_install_update(std::shared_ptr<AppHandle> app, bool interactive) override {
        if (updates) updates->request_install(std::move(app), interactive);
    }
    std::expected<void, std::string> open_url(const std::string& url) override {
        if (!opener) return std::unexpected(std::string("no opener in this build"));
        return opener(url);
    }
    FileDialogs& file_dialogs() override { return *dialogs_; }
    void apply_cursor(Shell& shell, bool force) override { desktop::apply_cursor(shell, force); }
    std::expected<bool, std::string> restore_cursor(Shell& shell) override { return desktop::restore_cursor(shell); }
    void toggle_audio_overlay(Shell& shell) override { desktop::toggle_audio_overlay(shell); }
    void shutdown(Shell& shell) override { desktop::shutdown(shell); }
    // The current user's Run value (win32/program.cpp).
    std::expected<void, std::string> set_autostart(bool enabled) override;
    void play_bind_sound(Shell& shell, const std::string& id) override {
        desktop::play_bind_sound(shell, id, program_bind_sounds());
    }

private:
    std::unique_ptr<FileDialogs> dialogs_ = make_native_file_dialogs();
    std::shared_ptr<overlay::WindowFacts> windows_;
};

// The Windows program's services and platform (win32/program.cpp). Start-up's
// silent update goes to `services`.
std::unique_ptr<StartupServices> make_program_startup(std::shared_ptr<ShellServices> services);
std::unique_ptr<ApplicationPlatform> make_program_platform();

}  // namespace pexlor::desktop
