#pragma once
// The system services the program plugs into the commands and the bridge.
#include <functional>
#include <memory>

#include "desktop/app/application.hpp"
#include "desktop/shell/shell_services.hpp"
#include "desktop/update/update_runs.hpp"
#include "overlay/engine/capture_sources.hpp"

namespace pexlor::desktop {

// The native open and save dialogs (win32/file_dialogs.cpp).
std::unique_ptr<FileDialogs> make_native_file_dialogs();

class ProgramServices final : public ShellServices {
public:
    // `windows` lists the capture sources; null lists none.
    explicit ProgramServices(std::shared_ptr<overlay::WindowFacts> windows = nullptr) : windows_(std::move(windows)) {}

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
    // The current user's Run value (win32/program.cpp).
    std::expected<void, std::string> set_autostart(bool enabled) override;
    std::vector<CaptureWindow> list_capture_sources() override;
    FileDialogs& file_dialogs() override { return *dialogs_; }
    BindSoundStarter& bind_sounds() override;

private:
    std::unique_ptr<FileDialogs> dialogs_ = make_native_file_dialogs();
    std::shared_ptr<overlay::WindowFacts> windows_;
};

// The Windows program's services and platform (win32/program.cpp).
std::unique_ptr<StartupServices> make_program_startup();
std::unique_ptr<ApplicationPlatform> make_program_platform();

}  // namespace pexlor::desktop
